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
    return 0;
}

// Poppler's outline: titles and destinations (named ones resolved), read without the engine's lock.
QList<PDFOutlineEntry> readOutline(const QVector<Poppler::OutlineItem>& items, int pageCount) {
    QList<PDFOutlineEntry> out;
    for (const Poppler::OutlineItem& item : items) {
        if (item.isNull()) continue;
        PDFOutlineEntry entry;
        entry.title = item.name();
        const QSharedPointer<const Poppler::LinkDestination> dest = item.destination();
        if (item.externalFileName().isEmpty() && dest && dest->pageNumber() >= 1 &&
            dest->pageNumber() <= pageCount) {
            entry.node.page = dest->pageNumber() - 1;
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
            if (!location.isNull()) entry.node.qtPdfLocation = location;
        }
        entry.children = readBookmarks(model, index, pageCount);
        out.append(entry);
    }
    return out;
}

} // namespace

std::shared_ptr<QPdfDocument> sharedPdfDocument(QPdfDocument* document) {
    return std::shared_ptr<QPdfDocument>(document, [](QPdfDocument* d) {
        if (!d) return;
        if (d->thread() == QThread::currentThread() || !QCoreApplication::instance())
            delete d;
        else
            d->deleteLater();
    });
}

PDFDocumentLayout::PDFDocumentLayout() = default;
PDFDocumentLayout::~PDFDocumentLayout() = default;
PDFDocumentLayout::PDFDocumentLayout(PDFDocumentLayout&&) noexcept = default;
PDFDocumentLayout& PDFDocumentLayout::operator=(PDFDocumentLayout&&) noexcept = default;

PDFDocumentLayout PDFDocumentLayout::read(QPdfDocument& document, const QString& path) {
    PDFDocumentLayout layout;
    const int count = document.pageCount();
    layout.poppler = Poppler::Document::load(path);
    if (layout.poppler && (layout.poppler->isLocked() || layout.poppler->numPages() != count))
        layout.poppler.reset();
    layout.sizes.reserve(count);
    layout.geometry.reserve(count);
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<Poppler::Page> page(layout.poppler ? layout.poppler->page(i) : nullptr);
        const QSizeF size = page ? page->pageSizeF() : QSizeF();
        if (!page || !(size.width() > 0 && size.height() > 0)) {
            const QSizeF own = document.pagePointSize(i);
            layout.sizes.append(own);
            layout.geometry.append(PDFPageGeometry::unrotated(own));
            continue;
        }
        double ctm[6];
        page->defaultCTM(ctm, 72, 72, 0, true);
        const QTransform toDisplay(ctm[0], ctm[1], ctm[2], ctm[3], ctm[4], ctm[5]);
        layout.sizes.append(size);
        layout.geometry.append(PDFPageGeometry(size, toDisplay, rotationOf(page->orientation())));
    }
    return layout;
}

PDFDocumentLoader::PDFDocumentLoader(const QString& path, QObject* receiver, Done done)
    : m_path(path), m_target(receiver ? receiver->thread() : QThread::currentThread()),
      m_done(std::move(done)) {}

PDFDocumentLoader::~PDFDocumentLoader() {
    m_cancelled = true;
    wait();
}

void PDFDocumentLoader::cancelAndRelease() {
    m_cancelled = true;
    m_done = {};
    if (isRunning()) {
        connect(this, &QThread::finished, this, &QObject::deleteLater);
        if (isRunning()) return;
        disconnect(this, &QThread::finished, this, &QObject::deleteLater);
    }
    delete this;
}

std::shared_ptr<PDFOpenedDocument> PDFDocumentLoader::open(const QString& path, QThread* deliverTo) {
    auto result = std::make_shared<PDFOpenedDocument>();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        result->failure = PDFOpenedDocument::Failure::missing;
        return result;
    }
    auto* document = new QPdfDocument;
    const QPdfDocument::Error error = document->load(path);
    if (error != QPdfDocument::Error::None || document->pageCount() < 1) {
        delete document;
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
    result->layout = PDFDocumentLayout::read(*document, path);
    if (result->layout.poppler) {
        result->outline = readOutline(result->layout.poppler->outline(), document->pageCount());
    } else {
        QPdfBookmarkModel bookmarks;
        bookmarks.setDocument(document);
        result->outline = readBookmarks(bookmarks, QModelIndex(), document->pageCount());
    }
    if (deliverTo && deliverTo != document->thread()) document->moveToThread(deliverTo);
    result->document = sharedPdfDocument(document);
    return result;
}

void PDFDocumentLoader::run() {
    std::shared_ptr<PDFOpenedDocument> result = open(m_path, m_target);
    if (m_cancelled) return;
    // Delivered through this object, which lives in the receiver's thread and goes only after the thread
    // has ended (or with its owner, which cancels first): a cancelled load drops the result there.
    QMetaObject::invokeMethod(
        this,
        [this, result]() mutable {
            if (!m_cancelled && m_done) m_done(std::move(result));
        },
        Qt::QueuedConnection);
}
