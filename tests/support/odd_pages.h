#pragma once
// One-page PDFs with the page geometry users meet in the wild, written with
// QPDF directly, and the checks drawing tests need: render a page, run
// `qpdf --check`.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

namespace testing_support {

enum class OddPage {
    plain,             // MediaBox [0 0 400 300]
    mediaBoxOffset,    // MediaBox [100 200 500 500]
    cropBox,           // MediaBox [0 0 500 400], CropBox [60 40 460 340]
    rotate90,          // MediaBox [0 0 300 400], /Rotate 90
    rotate180,         // /Rotate 180
    rotate270,         // /Rotate -90 (read as 270)
    rotatedCropOffset, // MediaBox [-50 -80 450 420], CropBox [0 0 300 400], /Rotate 90
    scaledContent,     // content leaves "3 0 0 3 0 0 cm" and a grey fill behind, outside q … Q
    unbalancedContent, // content with an unmatched Q first and an unmatched q later, then a scale
    inherited,         // MediaBox and /Rotate 90 inherited from the page tree node
};

// Every kind; the visible page of each is 400 × 300 points.
QList<OddPage> allOddPages();
QString nameOf(OddPage kind);

// A one-page document of that kind. Its content draws a small green square
// whose top-left corner is at (360, 260) and its side 20 points as the user
// sees the page (existing artwork that drawing must leave in place).
QByteArray makeOddPagePdf(OddPage kind);

// A document of A4 pages whose lines of text are drawn with PdfCanvas in
// Helvetica 14: line i's box has its top-left corner at (56, 44 + 20 i), so its
// baseline lies at 54.05 + 20 i.
QByteArray makeHelveticaTextPdf(const QList<QStringList>& pages);

// The page rendered at `scale` pixels per point (white background); its
// annotations are drawn only when asked for.
QImage renderPage(const QByteArray& pdf, int pageIndex = 0, double scale = 2.0, bool withAnnotations = false);
// The colour of the rendered pixel at a point of the page (origin top-left).
QColor pixelAt(const QImage& rendered, QPointF pagePoint, double scale = 2.0);
bool isNear(const QColor& actual, const QColor& expected, int tolerance = 40);

// Runs /usr/bin/qpdf --check; empty when the document passes, otherwise its output.
QString qpdfCheckProblems(const QByteArray& pdf);

}  // namespace testing_support
