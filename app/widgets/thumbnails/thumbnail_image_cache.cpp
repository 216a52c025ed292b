/*
 * Looks the path up in the QCache first. Only on a miss does it open the file, shrinking during
 * decode when the file is larger than the size asked for.
 */
#include "widgets/thumbnails/thumbnail_image_cache.h"

#include <QImageReader>

namespace vellumor {

QImage ThumbnailImageCache::image(const QString& path, QSize size) {
    // A hit returns the cached image whatever `size` is now.
    if (const QImage* cached = _images.object(path)) return *cached;
    ++_reads;
    QImageReader reader(path);
    const QSize full = reader.size();
    if (full.isValid() && size.isValid() && (full.width() > size.width() || full.height() > size.height()))
        reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatio));
    QImage decoded = reader.read();
    // Even a null result is cached; QCache owns the copy and evicts old entries past capacity.
    _images.insert(path, new QImage(decoded));
    return decoded;
}

}  // namespace vellumor
