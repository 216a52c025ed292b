/*
 * Writes a text-only PDF into memory through QPdfWriter. It makes one borderless A4 portrait page
 * per requested page, each with a "Page N" header and 50 numbered lines. A single QPainter stays
 * open across the newPage() calls, and end() finishes the output before the bytes are returned.
 */
#include "bench_documents.h"

#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

QByteArray makeTextDocument(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dpi one device unit is one point, so the coordinates below are in points: the last
    // line sits at y = 76 + 49 × 14 = 762, inside the 842-point A4 height.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    painter.setFont(font);
    for (int p = 0; p < pages; ++p) {
        if (p > 0) writer.newPage();
        painter.drawText(QPointF(56, 56), QStringLiteral("Page %1").arg(p + 1));
        for (int l = 0; l < 50; ++l)
            painter.drawText(QPointF(56, 76 + l * 14),
                             QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the lazy dog, again.")
                                 .arg(l + 1)
                                 .arg(p + 1));
    }
    // Ending the painter completes the PDF in the buffer, so the byte array is whole only after
    // this call.
    painter.end();
    return bytes;
}
