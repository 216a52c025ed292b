#include "support/pdf_factory.h"

#include <QBuffer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace testing_support {

QByteArray makePdf(const QList<PdfPageSpec>& pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);  // one device unit is one point
    writer.setCreator(QStringLiteral("Vellumor tests"));
    auto layoutFor = [](const PdfPageSpec& spec) {
        return QPageLayout(QPageSize(spec.sizePoints, QPageSize::Point, QString(), QPageSize::ExactMatch),
                           QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    };
    if (pages.isEmpty()) return {};
    writer.setPageLayout(layoutFor(pages.first()));
    QPainter painter(&writer);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const PdfPageSpec& spec = pages.at(i);
        if (i > 0) {
            writer.setPageLayout(layoutFor(spec));
            writer.newPage();
        }
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        painter.setFont(font);
        double y = 56;
        for (const QString& line : spec.lines) {
            painter.drawText(QPointF(56, y), line);
            y += 20;
        }
    }
    painter.end();
    return bytes;
}

QByteArray makeNumberedPdf(int pageCount, int extraLines) {
    QList<PdfPageSpec> pages;
    for (int i = 1; i <= pageCount; ++i) {
        PdfPageSpec spec;
        spec.lines << QStringLiteral("Page %1").arg(i);
        for (int l = 0; l < extraLines; ++l)
            spec.lines << QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the lazy dog.").arg(l + 1).arg(i);
        pages << spec;
    }
    return makePdf(pages);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace testing_support
