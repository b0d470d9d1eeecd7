#pragma once

#include <QCache>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// The snip images the notes editor shows, by file name, for the life of the process: the image's size,
// and a copy decoded no higher than the thumbnails are drawn. A name that cannot be read is not
// remembered, so a file that appears later is found at the next look. Main thread only.
class SnipThumbnails {
public:
    static constexpr int maxCostBytes = 256 * 1024 * 1024;

    static SnipThumbnails& shared();

    std::optional<QSize> imageSize(const QString& fileName);
    // The image decoded to at most maxHeight pixels high; null when it cannot be read.
    QImage thumbnail(const QString& fileName, int maxHeight);
    void clear() { m_entries.clear(); }

private:
    struct Entry {
        QSize size;
        QImage image; // null until first drawn
        int decodedHeight = 0;
    };
    Entry* entry(const QString& fileName);
    QCache<QString, Entry> m_entries{maxCostBytes};
};
