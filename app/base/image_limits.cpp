/*
 * Decodes pictures from memory or from a file through one shared reader routine that checks the
 * pixel budget twice. The first check uses the size the header claims, before decoding. The second
 * uses the decoded size. Both public entry points go through readWithinLimits, so the limit and
 * the error text live in one place.
 */
#include "base/image_limits.h"

#include <QBuffer>
#include <QImageReader>
#include <QLocale>

#include "services/user_error.h"

namespace vellumor {

namespace {

QImage readWithinLimits(QImageReader& reader) {
    const QSize size = reader.size();  // from the header only
    if (size.isValid() && qint64(size.width()) * size.height() > maxImagePixels)
        throw UserError(imageTooLargeMessage(size));
    // Qt's own allocation guard is lower than our budget; ours has been checked.
    reader.setAllocationLimit(int(maxImagePixels * 4 / (1024 * 1024)) + 1);
    QImage image;
    if (!reader.read(&image)) return {};
    // Formats whose header gives no valid size skip the first check and are caught here, after
    // decoding.
    if (qint64(image.width()) * image.height() > maxImagePixels) throw UserError(imageTooLargeMessage(image.size()));
    return image;
}

}  // namespace

QString imageTooLargeMessage(QSize size) {
    const QLocale english(QLocale::English);
    return QStringLiteral("The image is %1 × %2 pixels, larger than the %3 megapixels Vellumor can read.")
        .arg(english.toString(size.width()), english.toString(size.height()),
             english.toString(maxImagePixels / 1'000'000));
}

QImage decodeImageWithinLimits(const QByteArray& encoded) {
    if (encoded.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readWithinLimits(reader);
}

QImage readImageFileWithinLimits(const QString& path) {
    QImageReader reader(path);
    return readWithinLimits(reader);
}

}  // namespace vellumor
