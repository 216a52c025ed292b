#pragma once
// Writes small PDF documents for tests, in memory.
#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>

namespace testing_support {

struct PdfPageSpec {
    QSizeF sizePoints{595, 842};  // A4 portrait
    QStringList lines;            // text lines, drawn top to bottom in Helvetica-like type
};

// A document with the given pages. Each page's text is real, extractable text.
QByteArray makePdf(const QList<PdfPageSpec>& pages);

// `pageCount` A4 pages whose first line reads "Page N" (1-based), followed by
// `extraLines` lines of filler text.
QByteArray makeNumberedPdf(int pageCount, int extraLines = 0);

// Writes bytes to a file; false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);

}  // namespace testing_support
