#pragma once

#include "app/ViewerBridge.h"
#include "model/Enums.h"
#include "model/Models.h"
#include "viewers/pdf/PDFDocumentLoader.h"
#include "viewers/pdf/PDFTheme.h"
#include "viewers/pdf/StudyPDFView.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPdfDocument>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

// Receives the addresses of clicked links and hands them to the app's link rule.
class PDFLinkGuard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void willClickOnLink(const QUrl& url);
};

// The logic behind the PDF viewer: opens a PDF resource's file, keeps its reading position and progress,
// answers the viewer bridge (page anchors, jumps, highlights, region capture), searches, flattens the
// outline and applies the reading theme. Main thread only; the file is opened and searched on worker
// threads, so the window never waits for the PDF engine.
class PDFTextSearch;

class PDFController : public QObject {
    Q_OBJECT
public:
    // One row of the flattened outline. Nested: the poppler library linked in has a global class of
    // the same name.
    struct OutlineItem {
        QUuid id;
        QString label; // plain text from the file
        int depth = 0;
        PDFOutlineNode outline;
        friend bool operator==(const OutlineItem& a, const OutlineItem& b) { return a.id == b.id; }
    };

    static constexpr int kRestoreDelayMs = 250;
    static constexpr int kSaveDebounceMs = 400;
    static constexpr double kHighlightJumpMargin = 120; // points above and below a highlight shown
    static constexpr double kCaptureMinSide = 4;        // points; a capture must be larger on both sides
    static constexpr double kCaptureMinScale = 2;       // pixels per point
    static constexpr double kCaptureMaxScale = 4;
    static constexpr qint64 kCaptureMaxPixels = 4096ll * 4096ll;
    static constexpr int kSearchPublishMs = 100; // search results are published at most this often

    // Why a document could not be shown.
    enum class Failure { none, missing, protected_, damaged };

    explicit PDFController(QObject* parent = nullptr);
    ~PDFController() override;

    StudyPDFView* pdfView() const { return m_pdfView.data(); }
    PDFLinkGuard* linkGuard() { return &m_linkGuard; }
    Resource* resource() const { return m_resource.data(); }
    ViewerBridge* bridge() const { return m_bridge.data(); }
    QPdfDocument* document() const { return m_hasDocument && m_pdfView ? m_pdfView->document() : nullptr; }
    const QHash<QUuid, QList<int>>& annotations() const { return m_annotations; }
    bool restored() const { return m_restored; }
    bool isAttached() const { return m_attached; }
    bool isDetached() const { return m_detached; }

    // Observed.
    int pageIndex() const { return m_pageIndex; }
    int pageCount() const { return m_pageCount; }
    const QList<OutlineItem>& outline() const { return m_outline; }
    const QList<PDFTextSelection>& searchResults() const { return m_searchResults; }
    void setSearchResults(const QList<PDFTextSelection>& results);
    int searchIndex() const { return m_searchIndex; }
    bool noMatches() const { return m_noMatches; }
    void setNoMatches(bool value);
    PDFTheme theme() const { return m_theme; }
    bool failed() const { return m_failed; }
    Failure failure() const { return m_failure; }
    // The file is being opened (attached, not yet shown or failed).
    bool isLoading() const { return m_loading; }
    // A search is running; its results arrive page by page.
    bool searching() const { return m_searching; }

    void attach(Resource* resource, ViewerBridge* bridge);
    void detach();

    void search(const QString& query);
    void stepMatch(int delta);
    void showCurrentMatch();
    // What an edit of the search text does: clears the results, their marks and the selection.
    void clearSearch();

    void setTheme(PDFTheme theme);
    void applyTheme();

    void addHighlight(HighlightCategory category);
    void addAnnotations(Highlight* highlight);
    void removeHighlight(Highlight* highlight);
    void jumpToHighlight(Highlight* highlight);
    // rect: points of the viewer area (see setViewerArea), origin top-left. The page region under it, on
    // white, without the theme.
    std::optional<QImage> captureRegion(const QRectF& rect);
    // The widget whose coordinates capture rectangles are given in (the Workspace's viewer area); the PDF
    // view itself when none is set.
    void setViewerArea(QWidget* area) { m_viewerArea = area; }

    void goToPage(int index);
    void goToOutlineItem(const OutlineItem& item);
    void pageDidChange();
    void selectionDidChange();
    void restorePosition();
    void savePosition();
    double readingFraction() const;

    // The entries as rows, depth-first, each followed by those below it.
    static QList<OutlineItem> flattenOutline(const QList<PDFOutlineEntry>& entries, int depth);

    // How far through a document: from the scroll position when the document is taller than the view by
    // more than one point, else 0; without scroll metrics from the page index.
    struct ScrollMetrics {
        double documentHeight = 0;
        double viewportHeight = 0;
        double offset = 0;
    };
    static double readingFractionFrom(const std::optional<ScrollMetrics>& metrics, int pageIndex,
                                      int pageCount);

    void setRestoreDelayForTesting(int ms) { m_restoreTimer.setInterval(ms); }
    void setSaveDebounceForTesting(int ms) { m_saveTimer.setInterval(ms); }
    bool isSavePending() const { return m_saveTimer.isActive(); }

Q_SIGNALS:
    void pageIndexChanged();
    void pageCountChanged();
    void outlineChanged();
    void searchResultsChanged();
    void searchIndexChanged();
    void noMatchesChanged();
    void themeChanged();
    void failedChanged();
    void searchingChanged();
    // The document was shown, or opening it failed.
    void loaded();

private:
    void setPageIndex(int value);
    void setPageCount(int value);
    void setOutline(const QList<OutlineItem>& value);
    void setSearchIndex(int value);
    void setFailed(bool value);
    void setSearching(bool value);
    void installBridgeSlots();
    void documentOpened(std::shared_ptr<PDFOpenedDocument> opened);
    void cancelSearch();
    void searchPageDone(int page, const QList<PDFTextSelection>& matches);
    void publishSearch();

    bool m_hasDocument = false;
    bool m_loading = false;
    QString m_path;
    PDFDocumentLoader* m_loader = nullptr; // owned; released when it is still running as the controller goes
    PDFTextSearch* m_search = nullptr;     // likewise
    QTimer m_publishTimer;
    int m_searchFirstPage = 0;
    QList<PDFTextSelection> m_foundBefore; // pages before the first page searched, in order
    QList<PDFTextSelection> m_foundFrom;   // the first page searched and after, in order
    int m_publishedBefore = 0;             // of m_foundBefore, how many are in m_searchResults
    bool m_searchShown = false;            // the current match was chosen and shown
    QPointer<StudyPDFView> m_pdfView;      // owned; the screen places it in its layout
    QPointer<QWidget> m_viewerArea;
    PDFLinkGuard m_linkGuard;
    QPointer<Resource> m_resource;
    QPointer<ViewerBridge> m_bridge;
    QHash<QUuid, QList<int>> m_annotations;
    QList<QMetaObject::Connection> m_observers;
    bool m_attached = false;
    bool m_detached = false;
    bool m_restored = false;
    QTimer m_restoreTimer;
    QTimer m_saveTimer;

    int m_pageIndex = 0;
    int m_pageCount = 0;
    QList<OutlineItem> m_outline;
    QList<PDFTextSelection> m_searchResults;
    int m_searchIndex = 0;
    bool m_noMatches = false;
    PDFTheme m_theme = PDFTheme::auto_;
    bool m_failed = false;
    Failure m_failure = Failure::none;
    bool m_searching = false;
};
