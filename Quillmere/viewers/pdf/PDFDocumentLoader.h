#pragma once

#include "viewers/pdf/PDFPageGeometry.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QPdfDocument;
namespace Poppler {
class Document;
}

// Where an outline entry leads: a page (with the bookmark's location in QtPdf space when it has one, or
// a destination given as fractions of the page as poppler reports it), or an address.
struct PDFOutlineNode {
    int page = -1;
    std::optional<QPointF> qtPdfLocation;
    std::optional<QPointF> unrotatedFraction; // (left, top)
    std::optional<QUrl> uri;
};

// One entry of a document's outline with the entries below it.
struct PDFOutlineEntry {
    QString title; // plain text from the file; empty when it has none
    PDFOutlineNode node;
    QList<PDFOutlineEntry> children;
};

// Everything the viewer needs of a document before it shows the first page: the engine's document, the
// poppler view of the same file (links), the size and coordinate spaces of every page and the outline.
struct PDFDocumentLayout {
    PDFDocumentLayout();
    ~PDFDocumentLayout();
    PDFDocumentLayout(PDFDocumentLayout&&) noexcept;
    PDFDocumentLayout& operator=(PDFDocumentLayout&&) noexcept;

    QList<QSizeF> sizes; // display sizes in points
    QList<PDFPageGeometry> geometry;
    std::unique_ptr<Poppler::Document> poppler; // null when poppler cannot read the file

    // Reads the layout of an open document (poppler opens path for the exact page transforms). Runs on
    // any thread; the QtPdf calls it makes are a page size each where poppler cannot help.
    static PDFDocumentLayout read(QPdfDocument& document, const QString& path);
    // The exact size and spaces of the given pages, read through from (null: the engine's sizes).
    void readPages(QPdfDocument& document, Poppler::Document* from, const QList<int>& pages);
};

struct PDFOpenedDocument {
    enum class Failure { none, missing, protected_, damaged };
    Failure failure = Failure::none;
    std::shared_ptr<QPdfDocument> document; // lives in the receiver's thread
    PDFDocumentLayout layout;
    QList<PDFOutlineEntry> outline;
};

// Opens a PDF file on its own thread: loads the document, reads every page's size and transform and the
// outline, then hands the result to the receiver's thread. Dropped results (the receiver went, or cancel
// was called) are freed where they are.
class PDFDocumentLoader : public QThread {
    Q_OBJECT
public:
    using Done = std::function<void(std::shared_ptr<PDFOpenedDocument>)>;
    using OutlineDone = std::function<void(const QList<PDFOutlineEntry>&)>;
    using LayoutDone = std::function<void(const QList<QSizeF>&, const QList<PDFPageGeometry>&)>;

    // Pages read before the document is handed over: the first ones and those around this one (where
    // the reader left off). The outline follows through outlineDone (when there is one), then every
    // page's exact size through layoutDone (when there are more pages).
    static constexpr int kPagesFirst = 8;

    PDFDocumentLoader(const QString& path, int hintPage, QObject* receiver, Done done,
                      OutlineDone outlineDone, LayoutDone layoutDone);
    ~PDFDocumentLoader() override;

    // The result is not delivered, and the loader deletes itself: at once when its thread has ended, else
    // when it ends.
    void cancelAndRelease();

    // The opening as such, on the calling thread.
    // The opening as such, on the calling thread. With pages named, only those are measured (the rest
    // estimated) and the outline is left out; otherwise everything is read.
    static std::shared_ptr<PDFOpenedDocument> open(const QString& path, QThread* deliverTo,
                                                   const QList<int>& exactPages = {},
                                                   std::unique_ptr<Poppler::Document>* keepPoppler = nullptr);

protected:
    void run() override;

private:
    QString m_path;
    int m_hintPage;
    QThread* m_target;
    Done m_done;
    OutlineDone m_outlineDone;
    LayoutDone m_layoutDone;
    std::atomic<bool> m_cancelled{false};
};

// A shared QPdfDocument is deleted in the thread it lives in.
std::shared_ptr<QPdfDocument> sharedPdfDocument(QPdfDocument* document);
