#pragma once
// Decoded page pictures for the tiles on screen. Pictures are read from their
// files only when asked for, shrunk to the size they are shown at, and kept in
// a small cache keyed by file path, so a long document never holds more than
// a screenful or two in memory. A new file path (a new render) is a new entry.
#include <QCache>
#include <QImage>
#include <QSize>
#include <QString>

namespace vellumor {

class ThumbnailImageCache {
public:
    // How many pictures stay decoded; well above a tall screen of tiles.
    static constexpr int capacity = 160;

    // The picture in `path`, decoded to fit `size` device pixels. A file that
    // cannot be decoded gives a null image (and is not read again).
    QImage image(const QString& path, QSize size);

    // How many files have been read so far.
    int readCount() const { return _reads; }

private:
    QCache<QString, QImage> _images{capacity};
    int _reads = 0;
};

}  // namespace vellumor
