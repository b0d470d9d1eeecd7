/*
 * Keeps image sizes and decoded copies in a cache bounded by bytes. A lookup of the size alone
 * costs one unit; the first drawing replaces that entry with one holding the pixels, at their byte
 * cost.
 */
#include "notes/SnipThumbnails.h"

#include "app/SnipImageReader.h"

SnipThumbnails& SnipThumbnails::shared() {
    static SnipThumbnails cache;
    return cache;
}

SnipThumbnails::Entry* SnipThumbnails::entry(const QString& fileName) {
    if (Entry* e = m_entries.object(fileName)) return e;
    const auto size = snipImageSize(fileName);
    if (!size) return nullptr;
    auto* e = new Entry{*size, {}, 0};
    m_entries.insert(fileName, e, 1);
    return m_entries.object(fileName);
}

std::optional<QSize> SnipThumbnails::imageSize(const QString& fileName) {
    if (Entry* e = entry(fileName)) return e->size;
    return std::nullopt;
}

QImage SnipThumbnails::thumbnail(const QString& fileName, int maxHeight) {
    Entry* e = entry(fileName);
    if (!e) return {};
    const int wanted = qMin(maxHeight, e->size.height());
    // A copy at least as high is reused: for a 1000 x 500 image, asking for 100 decodes into 200 x
    // 100, and a later 80 is served from it.
    if (e->image.isNull() || e->decodedHeight < wanted) {
        const QSize fit(qMax(1, e->size.width() * wanted / qMax(1, e->size.height())), wanted);
        QImage image = readSnipImage(fileName, fit);
        if (image.isNull()) return {};
        // Copied first, as the insert below deletes the entry that e points to.
        const QSize size = e->size;
        const qsizetype cost = qMax<qsizetype>(1, image.sizeInBytes());
        m_entries.insert(fileName, new Entry{size, image, wanted}, cost);
        e = m_entries.object(fileName);
        if (!e) return image; // larger than the whole cache: shown, not kept
    }
    return e->image;
}
