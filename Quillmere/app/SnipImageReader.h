#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// Reads snip images from the data folder's "Snips" folder by the name notes or a record give: only a
// safe name (snipFilePath), only files up to maxFileBytes, only images up to maxPixels, decoded within
// allocationLimitMB. Thread-safe: the lists may decode off the GUI thread.
namespace SnipImageReader {
constexpr qint64 maxFileBytes = 64LL * 1024 * 1024;
constexpr qint64 maxPixels = 64LL * 1000 * 1000;
constexpr int allocationLimitMB = 256;
} // namespace SnipImageReader

// The image, or a null image when the name is unsafe or the file missing, too large or unreadable.
// With a valid fitInto the image is decoded scaled down to fit it (never up), keeping its aspect ratio.
QImage readSnipImage(const QString& fileName, const QSize& fitInto = QSize());
// The image's size in pixels without decoding it, under the same rules.
std::optional<QSize> snipImageSize(const QString& fileName);
