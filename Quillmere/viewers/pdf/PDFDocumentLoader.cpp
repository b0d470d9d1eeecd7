/*
 * Opens a PDF with two engines at once: QtPdf supplies the document to show, while poppler
 * supplies page transforms and the outline where it can read the file. run() has open() measure a
 * few pages, queues that result to the loader's own thread, then goes on reading from the poppler
 * instance it kept and queues the outline and the full page sizes. The deliveries go to one object
 * from one thread, so they arrive in that order. The cancel flag is tested between steps on the
 * worker and again inside each queued call, so a result already queued can still be dropped.
 */
#include "viewers/pdf/PDFDocumentLoader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPointer>

#include <poppler-link.h>
#include <poppler-qt6.h>

#include <cmath>

namespace {

int rotationOf(Poppler::Page::Orientation orientation) {
    switch (orientation) {
    case Poppler::Page::Portrait:
        return 0;
    case Poppler::Page::Landscape:
        return 90;
    case Poppler::Page::UpsideDown:
        return 180;
    case Poppler::Page::Seascape:
        return 270;
    }
    // Reached only for a value outside the four orientations, which then counts as upright.
    return 0;
}

// Poppler's outline: titles and destinations (named ones resolved), read without the engine's lock.
QList<PDFOutlineEntry> readOutline(const QVector<Poppler::OutlineItem>& items, int pageCount) {
    QList<PDFOutlineEntry> out;
    for (const Poppler::OutlineItem& item : items) {
        // A null item is dropped together with anything below it.
        if (item.isNull()) continue;
        PDFOutlineEntry entry;
        entry.title = item.name();
        const QSharedPointer<const Poppler::LinkDestination> dest = item.destination();
        // Poppler counts pages from 1 and the node from 0: in a 10-page file destination 10
        // becomes page 9, while 11 is refused. A destination in another file is refused too, since
        // its page number says nothing about this one. An entry that gets neither page nor address
        // keeps page -1 but stays in the outline as a heading for its children.
        if (item.externalFileName().isEmpty() && dest && dest->pageNumber() >= 1 &&
            dest->pageNumber() <= pageCount) {
            entry.node.page = dest->pageNumber() - 1;
            // A position is kept only when the destination sets the top; a missing left edge then
            // becomes 0. Otherwise the entry leads to the page alone.
            if (dest->isChangeTop())
                entry.node.unrotatedFraction = QPointF(dest->isChangeLeft() ? dest->left() : 0, dest->top());
        } else if (!item.uri().isEmpty()) {
            entry.node.uri = QUrl(item.uri(), QUrl::StrictMode);
        }
        if (item.hasChildren()) entry.children = readOutline(item.children(), pageCount);
        out.append(entry);
    }
    return out;
}

// The engine's bookmarks, where poppler cannot read the file. Slow on large outlines (the engine looks
// every named destination up anew), but it runs here, off the GUI thread.
QList<PDFOutlineEntry> readBookmarks(const QPdfBookmarkModel& model, const QModelIndex& parent,
                                     int pageCount) {
    QList<PDFOutlineEntry> out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (!index.isValid()) continue;
        PDFOutlineEntry entry;
        entry.title = index.data(int(QPdfBookmarkModel::Role::Title)).toString();
        const int page = index.data(int(QPdfBookmarkModel::Role::Page)).toInt();
        if (page >= 0 && page < pageCount) {
            entry.node.page = page;
            const QPointF location = index.data(int(QPdfBookmarkModel::Role::Location)).toPointF();
            // QPointF counts as null when both coordinates are 0, so a bookmark at the origin is
            // stored as having no location.
            if (!location.isNull()) entry.node.qtPdfLocation = location;
        }
        entry.children = readBookmarks(model, index, pageCount);
        out.append(entry);
    }
    return out;
}

} // namespace

// Takes ownership of the document. The last owner may let go on any thread, so the deleter
// compares threads at that moment and posts the deletion to the document's own event loop when
// they differ. Without an application object it deletes directly.
std::shared_ptr<QPdfDocument> sharedPdfDocument(QPdfDocument* document) {
    return std::shared_ptr<QPdfDocument>(document, [](QPdfDocument* d) {
        if (!d) return;
        if (d->thread() == QThread::currentThread() || !QCoreApplication::instance())
            delete d;
        else
            d->deleteLater();
    });
}

// Defined here because the header only forward-declares Poppler::Document, and destroying the
// unique_ptr member needs the complete type.
PDFDocumentLayout::PDFDocumentLayout() = default;
PDFDocumentLayout::~PDFDocumentLayout() = default;
PDFDocumentLayout::PDFDocumentLayout(PDFDocumentLayout&&) noexcept = default;
PDFDocumentLayout& PDFDocumentLayout::operator=(PDFDocumentLayout&&) noexcept = default;

PDFDocumentLayout PDFDocumentLayout::read(QPdfDocument& document, const QString& path) {
    PDFDocumentLayout layout;
    const int count = document.pageCount();
    layout.poppler = Poppler::Document::load(path);
    // Pages are matched between the engines by index alone, so a poppler document with a different
    // page count is discarded, as is one still locked by a password. Sizes then come from QtPdf.
    if (layout.poppler && (layout.poppler->isLocked() || layout.poppler->numPages() != count))
        layout.poppler.reset();
    QList<int> all;
    for (int i = 0; i < count; ++i)
        all.append(i);
    layout.readPages(document, layout.poppler.get(), all);
    return layout;
}

void PDFDocumentLayout::readPages(QPdfDocument& document, Poppler::Document* from, const QList<int>& pages) {
    const int count = document.pageCount();
    // The lists are rebuilt only when their length differs from the page count, so a later call
    // for other pages keeps what was already read. Pages not yet read hold a default, empty size.
    if (sizes.size() != count) {
        sizes = QList<QSizeF>(count);
        geometry = QList<PDFPageGeometry>(count);
    }
    for (int i : pages) {
        if (i < 0 || i >= count) continue;
        std::unique_ptr<Poppler::Page> page(from ? from->page(i) : nullptr);
        const QSizeF size = page ? page->pageSizeF() : QSizeF();
        // A page poppler cannot load, or reports without a positive width and height, falls back
        // to the engine's size and an unrotated geometry.
        if (!page || !(size.width() > 0 && size.height() > 0)) {
            const QSizeF own = document.pagePointSize(i);
            sizes[i] = own;
            geometry[i] = PDFPageGeometry::unrotated(own);
            continue;
        }
        double ctm[6];
        // At 72 dpi one output unit is one point, so the matrix needs no further scaling. The last
        // argument puts the origin at the top, with y growing downwards.
        page->defaultCTM(ctm, 72, 72, 0, true);
        const QTransform toDisplay(ctm[0], ctm[1], ctm[2], ctm[3], ctm[4], ctm[5]);
        sizes[i] = size;
        geometry[i] = PDFPageGeometry(size, toDisplay, rotationOf(page->orientation()));
    }
}

PDFDocumentLoader::PDFDocumentLoader(const QString& path, int hintPage, QObject* receiver, Done done,
                                     OutlineDone outlineDone, LayoutDone layoutDone)
    : m_path(path), m_hintPage(hintPage), m_target(receiver ? receiver->thread() : QThread::currentThread()),
      m_done(std::move(done)), m_outlineDone(std::move(outlineDone)), m_layoutDone(std::move(layoutDone)) {}

// Blocks until run() returns. The flag cuts the work short only at its next test, so a file being
// loaded is finished first.
PDFDocumentLoader::~PDFDocumentLoader() {
    m_cancelled = true;
    wait();
}

void PDFDocumentLoader::cancelAndRelease() {
    m_cancelled = true;
    // run() touches the callbacks only inside calls queued to this object's thread, so clearing
    // them from that thread does not race with the worker. It also releases whatever they
    // captured.
    m_done = {};
    m_layoutDone = {};
    m_outlineDone = {};
    if (isRunning()) {
        connect(this, &QThread::finished, this, &QObject::deleteLater);
        // The thread may end between the first test and the connect, and its signal would then be
        // missed. Testing again catches this and falls through to the direct deletion.
        if (isRunning()) return;
        disconnect(this, &QThread::finished, this, &QObject::deleteLater);
    }
    deleteLater(); // it may be the caller's caller
}

// On failure the result carries a reason and a null document. keepPoppler is written only when
// pages are named, and receives null if poppler could not be used.
std::shared_ptr<PDFOpenedDocument> PDFDocumentLoader::open(const QString& path, QThread* deliverTo,
                                                           const QList<int>& exactPages,
                                                           std::unique_ptr<Poppler::Document>* keepPoppler) {
    auto result = std::make_shared<PDFOpenedDocument>();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        result->failure = PDFOpenedDocument::Failure::missing;
        return result;
    }
    auto* document = new QPdfDocument;
    const QPdfDocument::Error error = document->load(path);
    if (error != QPdfDocument::Error::None || document->pageCount() < 1) {
        delete document;
        // A file that loads without error but has no pages lands in the default case and is
        // reported as damaged.
        switch (error) {
        case QPdfDocument::Error::FileNotFound:
            result->failure = PDFOpenedDocument::Failure::missing;
            break;
        case QPdfDocument::Error::IncorrectPassword:
        case QPdfDocument::Error::UnsupportedSecurityScheme:
            result->failure = PDFOpenedDocument::Failure::protected_;
            break;
        default:
            result->failure = PDFOpenedDocument::Failure::damaged;
        }
        return result;
    }
    if (exactPages.isEmpty()) {
        result->layout = PDFDocumentLayout::read(*document, path);
    } else {
        // The named pages now, through a poppler instance of the loader's own; the rest look like the
        // first page until they are read. The view gets a poppler instance of its own (links).
        std::unique_ptr<Poppler::Document> own = Poppler::Document::load(path);
        if (own && (own->isLocked() || own->numPages() != document->pageCount())) own.reset();
        result->layout.readPages(*document, own.get(), exactPages);
        const QSizeF first = result->layout.sizes.value(exactPages.first());
        for (int i = 0; i < result->layout.sizes.size(); ++i) {
            // With pages 0 to 7 and 46 to 58 measured, page 20 still has an empty size and takes
            // that of page 0, so the view can lay out the whole document at once.
            if (result->layout.sizes[i].isEmpty()) {
                result->layout.sizes[i] = first;
                result->layout.geometry[i] = PDFPageGeometry::unrotated(first);
            }
        }
        // The worker goes on reading its own instance after the hand-over, so the view is given a
        // second one rather than sharing it.
        if (own) {
            result->layout.poppler = Poppler::Document::load(path);
            if (result->layout.poppler && result->layout.poppler->isLocked()) result->layout.poppler.reset();
        }
        if (keepPoppler) *keepPoppler = std::move(own);
    }
    if (!exactPages.isEmpty()) {
        // Read after the document is handed over (run()): resolving an outline's named destinations
        // takes long in a large manual.
    } else if (result->layout.poppler) {
        result->outline = readOutline(result->layout.poppler->outline(), document->pageCount());
    } else {
        QPdfBookmarkModel bookmarks;
        bookmarks.setDocument(document);
        result->outline = readBookmarks(bookmarks, QModelIndex(), document->pageCount());
    }
    // An object can only be pushed away from the thread it lives in, so this happens here, after
    // open() has made its last read of the document.
    if (deliverTo && deliverTo != document->thread()) document->moveToThread(deliverTo);
    result->document = sharedPdfDocument(document);
    return result;
}

void PDFDocumentLoader::run() {
    QList<int> first;
    for (int i = 0; i < kPagesFirst; ++i)
        first.append(i);
    // Hint page 50 adds pages 46 to 58: four before and eight after. Indexes past the end are
    // skipped by readPages().
    for (int i = std::max(0, m_hintPage - kPagesFirst / 2); i <= m_hintPage + kPagesFirst; ++i)
        first.append(i);
    std::unique_ptr<Poppler::Document> own;
    std::shared_ptr<PDFOpenedDocument> result = open(m_path, m_target, first, &own);
    if (m_cancelled) return;
    // Delivered through this object, which lives in the receiver's thread and goes only after the thread
    // has ended (or with its owner, which cancels first): a cancelled load drops the result there.
    QPdfDocument* document = result->document.get();
    const int count = document ? document->pageCount() : 0;
    QMetaObject::invokeMethod(
        this,
        [this, result]() mutable {
            // The queued call holds its own copy of the pointer, while the local one in run()
            // keeps the document alive until the worker is done.
            if (!m_cancelled && m_done) m_done(std::move(result));
        },
        Qt::QueuedConnection);
    // A failed opening has been delivered as well; there is just nothing more to read.
    if (!document) return;
    // Then the outline. The document is shared with the view by now: only poppler is asked.
    QList<PDFOutlineEntry> outline;
    if (own) {
        outline = readOutline(own->outline(), count);
    } else {
        // Without poppler, the engine's bookmarks, read on the document the view already uses.
        QPdfBookmarkModel bookmarks;
        bookmarks.setDocument(document);
        outline = readBookmarks(bookmarks, QModelIndex(), count);
    }
    if (m_cancelled) return;
    // An empty outline is not announced, so the receiver cannot wait for this call as a sign that
    // reading has ended.
    if (!outline.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this, outline] {
                if (!m_cancelled && m_outlineDone) m_outlineDone(outline);
            },
            Qt::QueuedConnection);
    }
    if (count <= first.size()) return;
    // Then every page's exact size.
    PDFDocumentLayout rest;
    rest.sizes = QList<QSizeF>(count);
    rest.geometry = QList<PDFPageGeometry>(count);
    for (int i = 0; i < count && !m_cancelled; ++i) {
        std::unique_ptr<Poppler::Page> page(own ? own->page(i) : nullptr);
        if (!page) return; // the estimates stay
        double ctm[6];
        page->defaultCTM(ctm, 72, 72, 0, true);
        rest.sizes[i] = page->pageSizeF();
        rest.geometry[i] =
            PDFPageGeometry(rest.sizes[i], QTransform(ctm[0], ctm[1], ctm[2], ctm[3], ctm[4], ctm[5]),
                            rotationOf(page->orientation()));
    }
    // A cancelled loop leaves the lists partly filled, so they must not be sent. The sizes go out
    // as one complete set or not at all.
    if (m_cancelled) return;
    QMetaObject::invokeMethod(
        this,
        [this, sizes = rest.sizes, geometry = rest.geometry] {
            if (!m_cancelled && m_layoutDone) m_layoutDone(sizes, geometry);
        },
        Qt::QueuedConnection);
}
