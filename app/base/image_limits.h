#pragma once
// Pictures from outside (PNG, JPEG, ...) are checked against a pixel budget
// read from their header before anything is decoded: a header of a few bytes
// may claim 100,000 × 100,000 pixels, forty gigabytes once decoded.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace vellumor {

// The most pixels (width × height) of a picture the program decodes: 100
// megapixels, 400 MB at four bytes a pixel.
inline constexpr qint64 maxImagePixels = 100'000'000;

// "The image is {w} × {h} pixels, larger than the 100 megapixels Vellumor can read."
QString imageTooLargeMessage(QSize size);

// Decodes `encoded` (any format Qt reads); a null image when it is not a
// picture. Throws UserError(imageTooLargeMessage) when its header claims more
// than maxImagePixels.
QImage decodeImageWithinLimits(const QByteArray& encoded);
// The same for a picture file; a null image when it cannot be read.
QImage readImageFileWithinLimits(const QString& path);

}  // namespace vellumor
