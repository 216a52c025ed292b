#pragma once
// A generated phone photo of a signature, 4000 × 3000: a slightly uneven,
// noisy off-white page with printed rules and a dark scribble, as JPEG and as
// PNG. Noise keeps the encoders honest (a flat page compresses to nothing).
#include <QByteArray>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

namespace signature_photo_detail {

inline QImage photo() {
    QImage page(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < page.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
        const int shade = 228 + 10 * y / page.height();  // a little light falloff
        for (int x = 0; x < page.width(); ++x) {
            const int grain = int(random.bounded(13)) - 6;
            const int v = shade + grain;
            line[x] = qRgb(v, v - 2, v - 6);
        }
    }
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int y = 700; y < 3000; y += 700) painter.fillRect(0, y, 4000, 6, QColor(110, 115, 130));
    painter.setPen(QPen(QColor(25, 30, 70), 22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath scribble(QPointF(900, 2050));
    scribble.cubicTo(1300, 1200, 1700, 2300, 2000, 1700);
    scribble.cubicTo(2300, 1100, 2600, 2200, 3100, 1500);
    painter.drawPath(scribble);
    return page;
}

inline QByteArray encoded(const char* format, int quality) {
    static const QImage image = photo();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

}  // namespace signature_photo_detail

inline QByteArray signaturePhotoJpeg() {
    static const QByteArray bytes = signature_photo_detail::encoded("JPEG", 88);
    return bytes;
}

inline QByteArray signaturePhotoPng() {
    static const QByteArray bytes = signature_photo_detail::encoded("PNG", -1);
    return bytes;
}
