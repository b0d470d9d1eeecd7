#include "app/SnipImageReader.h"

#include "model/DataFolder.h"

#include <QFileInfo>
#include <QImageReader>

namespace {

// A reader for the named snip with the caps set, or false when the file must not be read at all.
bool openReader(const QString& fileName, QImageReader& reader, QSize& size) {
    const auto path = snipFilePath(fileName);
    if (!path) return false;
    const QFileInfo info(*path);
    if (info.size() <= 0 || info.size() > SnipImageReader::maxFileBytes) return false;
    reader.setFileName(*path);
    reader.setAllocationLimit(SnipImageReader::allocationLimitMB);
    reader.setAutoTransform(false); // snips are our own PNGs, stored upright
    size = reader.size();
    if (!size.isValid() || size.isEmpty()) return false;
    if (qint64(size.width()) * size.height() > SnipImageReader::maxPixels) return false;
    return true;
}

} // namespace

QImage readSnipImage(const QString& fileName, const QSize& fitInto) {
    QImageReader reader;
    QSize size;
    if (!openReader(fileName, reader, size)) return {};
    if (fitInto.isValid() && !fitInto.isEmpty() &&
        (size.width() > fitInto.width() || size.height() > fitInto.height())) {
        QSize scaled = size.scaled(fitInto, Qt::KeepAspectRatio);
        scaled = scaled.expandedTo(QSize(1, 1));
        reader.setScaledSize(scaled);
    }
    return reader.read();
}

std::optional<QSize> snipImageSize(const QString& fileName) {
    QImageReader reader;
    QSize size;
    if (!openReader(fileName, reader, size)) return std::nullopt;
    return size;
}
