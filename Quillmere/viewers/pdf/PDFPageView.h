#pragma once

#include "viewers/pdf/PDFDocumentLoader.h"
#include "viewers/pdf/PDFPageGeometry.h"
#include "viewers/pdf/PDFPageRenderer.h"
#include "viewers/pdf/PDFTextSelector.h"
#include "viewers/pdf/PDFTheme.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPdfDocument>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QPdfDocument;
namespace Poppler {
class Document;
}

// A place in a document: a page and, when hasPoint, a point in that page's page space.
struct PDFDestination {
    int page = -1;
    QPointF point;
    bool hasPoint = false;
};

// A link on a page: where it is (display space) and what it does.
struct PDFPageLink {
    enum Kind { GoTo, Uri, Other };
    Kind kind = Other;
    QRectF area; // display space
    QUrl url;
    PDFDestination destination;
};

// The PDF page view of the study window: pages in one continuous column with spacing and shadows, fit to
// the width or zoomed in steps, with mouse text selection across lines and pages, overlays (highlight
// marks, search matches, the selection) and links. Page images are rendered on a worker thread at the
// zoom times the device pixel ratio and cached, so scrolling never waits for the PDF engine. The reading
// theme is one colour transform over everything drawn. Its context menu passes through prepareContextMenu
// before it opens.
class PDFPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double kZoomStep = 1.25;
    static constexpr double kMinScale = 0.1;
    static constexpr double kMaxScale = 8.0;
    static constexpr int kPageSpacing = 12; // between pages, logical pixels
    static constexpr int kPageMargin = 16;  // around the column
    static constexpr int kShadowWidth = 3;
    static constexpr qint64 kMaxBasePixels = 8 << 20; // a whole-page image; beyond it a detail tile is added
    static constexpr int kPrefetchPages = 1;          // rendered ahead above and below
    static constexpr int kKeptPages = 3; // images kept beyond those, above and below, for going back
    static constexpr int kAutoScrollInterval = 30; // ms, while a selection drag is outside the view
    static constexpr double kSearchMatchAlpha = 0.5;
    static constexpr qint64 kReleasedBytes = 4 << 20; // dropped images this large go back to the system

    explicit PDFPageView(QWidget* parent = nullptr);
    ~PDFPageView() override;

    // Shows document with its layout as read beforehand (PDFDocumentLoader); the renderer shares the
    // document. nullptr clears the view.
    void setDocument(std::shared_ptr<QPdfDocument> document, PDFDocumentLayout layout);
    // Every page's exact size and spaces, when they are known after the document was shown; the reader's
    // place stays where it is.
    void setPageLayout(const QList<QSizeF>& sizes, const QList<PDFPageGeometry>& geometry);
    // The same for a document the caller keeps until it sets another or destroys this view; the layout is
    // read now, on this thread.
    void setDocument(QPdfDocument* document, const QString& filePath);
    QPdfDocument* document() const { return m_document.get(); }
    std::shared_ptr<QPdfDocument> sharedDocument() const { return m_document; }
    int pageCount() const { return int(m_sizes.size()); }
    // Poppler's view of the same file (links); may be null.
    Poppler::Document* popplerDocument() { return m_poppler.get(); }

    // Zoom.
    bool autoScales() const { return m_autoScales; }
    void setAutoScales(bool on);
    double scaleFactor() const { return m_scale; }
    void setScaleFactor(double scale); // turns auto-scaling off
    void zoomIn();
    void zoomOut();

    // Geometry. Viewport coordinates are logical pixels of viewport().
    PDFPageGeometry pageGeometry(int page);
    QList<PDFPageGeometry> pageGeometries() const {
        return QList<PDFPageGeometry>(m_geometry.begin(), m_geometry.end());
    }
    QSizeF pageDisplaySize(int page) const;
    QRectF pageRectInViewport(int page) const;
    int pageAt(const QPointF& viewportPos, bool nearest) const;
    QPointF viewportFromPage(int page, const QPointF& pagePoint);
    QPointF pageFromViewport(int page, const QPointF& viewportPoint);
    QRectF viewportFromPage(int page, const QRectF& pageRect);
    QRectF pageFromViewport(int page, const QRectF& viewportRect);
    double documentHeight() const { return m_documentHeight; }

    // Position.
    int currentPage() const { return m_currentPage; }
    PDFDestination currentDestination();
    void goToPage(int page);
    void goToDestination(const PDFDestination& destination);
    // Shows the page-space rectangle: centred when it fits, its top at the top otherwise.
    void goToRect(int page, const QRectF& pageRect);

    // Selection.
    const PDFTextSelection& selection() const { return m_selection; }
    void setSelection(const PDFTextSelection& selection, bool scrollToIt = false);
    void clearSelection();
    // The text from one point to another (QtPdf space of their pages), as a mouse drag selects it.
    PDFTextSelection selectText(int fromPage, const QPointF& from, int toPage, const QPointF& to);
    // A range by character indices, with its bounds.
    PDFTextRange textRange(int page, int start, int length);
    // The selection's lines, per page they touch, in order.
    QList<PDFSelectionLine> selectionLines();
    // All text of a page, normalised (cached).
    QString pageText(int page);
    // Whether a page's image is held (rendered and not yet dropped).
    bool hasPageImage(int page) const { return m_cache.count(page) > 0; }
    int cachedPageCount() const { return int(m_cache.size()); }
    qint64 cachedBytes() const; // of the page images held

    // Overlays. Annotations are drawn marks in page space; they never change the file.
    int addAnnotation(int page, const QRectF& pageRect, const QColor& color);
    void removeAnnotation(int id);
    int annotationCount() const { return int(m_annotations.size()); }
    QList<int> annotationsOnPage(int page) const;
    std::optional<QColor> annotationColor(int id) const;
    void setHighlightedSelections(const QList<PDFTextSelection>& matches);
    int highlightedSelectionCount() const { return int(m_matches.size()); }

    // Theme: the colour transform of everything drawn, and the colour around the pages before it.
    void setColorMatrix(const PDFColorMatrix& matrix);
    const PDFColorMatrix& colorMatrix() const { return m_matrix; }
    void setPageBackground(const QColor& color);
    QColor pageBackground() const { return m_background; }

    // Links of a page (display space), read once.
    QList<PDFPageLink> pageLinks(int page);
    // What a click on the link does: GoTo moves the view, Uri is handed on through linkActivated, other
    // actions (launch, scripts, named actions) do nothing.
    void activateLink(const PDFPageLink& link);

    // Whether every visible page has its image at the current zoom and theme (its detail tile at a zoom
    // the whole-page image is too coarse for).
    bool isRenderComplete() const;
    // An image of a part of a page, rendered now on this thread without the theme.
    QImage renderUnfiltered(int page, const QSize& pixelSize, const QRect& clip);

    // The standard context menu for a point of the viewport; null for none.
    virtual QMenu* createStandardContextMenu(const QPoint& viewportPos);

Q_SIGNALS:
    void documentChanged();
    void currentPageChanged();
    void selectionChanged();
    void visibleAreaChanged(); // every scroll, resize and relayout
    void linkActivated(const QUrl& url);
    void pageRendered(int page);
    void scaleChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Last changes to the context menu before it opens; nothing here.
    virtual void prepareContextMenu(QMenu* menu) {}
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct CachedImage {
        QImage image;
        QSize pixelSize; // whole-page size the image belongs to
        QRect clip;      // null for a whole page
        quint64 themeGeneration = 0;
    };
    struct CachedPage {
        CachedImage base;
        CachedImage detail;
        quint64 lastUse = 0;
        qint64 bytes() const;
    };
    struct Annotation {
        int page;
        QRectF rect; // page space
        QColor color;
    };

    void relayout(bool keepPosition);
    void updateScrollBars();
    double fitScale() const;
    double pageTop(int page) const { return m_pageTops[size_t(page)]; }
    double columnLeft(int page) const;
    std::pair<int, int> visiblePages() const;
    void updateCurrentPage();
    void scheduleRenders();
    void onImageRendered(const PDFRenderJob& job, const QImage& image);
    void evictCache();
    QSize wantedPixelSize(int page, double* baseScale) const;
    // The part of a page a detail tile must cover now, in the pixels of the whole page at the full scale
    // (full); empty when the whole-page image is sharp enough or the page is not in view.
    QRect wantedDetail(int page, QSize* full) const;
    bool hasDetail(int page, const QSize& full, const QRect& clip) const;

    std::optional<PDFPageLink> linkAt(const QPointF& viewportPos);
    void updateDragSelection(const QPointF& viewportPos);
    void autoScrollStep();
    void copySelection() const;

    void paintPage(class QPainter& p, int page, const QRectF& rect);
    void paintRanges(class QPainter& p, int page, QList<PDFTextRange>& ranges, const QColor& color);

    std::shared_ptr<QPdfDocument> m_document;
    std::unique_ptr<PDFPageRenderer> m_renderer;
    quint64 m_documentGeneration = 0;
    std::unique_ptr<Poppler::Document> m_poppler;

    std::vector<QSizeF> m_sizes;    // display sizes
    std::vector<double> m_pageTops; // at the current scale, logical pixels
    double m_documentHeight = 0;
    double m_documentWidth = 0;
    double m_maxPageWidth = 0; // points
    double m_scale = 1.0;
    bool m_autoScales = true;
    int m_currentPage = 0;

    std::vector<PDFPageGeometry> m_geometry;
    PDFTextSelector m_selector;
    QHash<int, QList<PDFPageLink>> m_links;

    std::map<int, CachedPage> m_cache;
    quint64 m_useCounter = 0;
    quint64 m_themeGeneration = 0;
    QList<PDFRenderJob> m_postedJobs;

    PDFColorMatrix m_matrix;
    QColor m_background;

    PDFTextSelection m_selection;
    QList<PDFTextSelection> m_matches;
    std::map<int, Annotation> m_annotations;
    int m_nextAnnotation = 1;

    // Mouse.
    bool m_dragging = false;
    bool m_pressed = false;
    QPointF m_pressPos;
    int m_anchorPage = -1;
    QPointF m_anchorPoint; // QtPdf space
    std::optional<PDFPageLink> m_pressLink;
    QPointF m_lastDragPos;
    QTimer m_autoScroll;
};
