/*
 * Builds one-page PDFs whose page geometry differs by kind (offset or cropped boxes, rotations,
 * attributes inherited from the page tree, content that leaves the graphics state changed), plus
 * multi-page Helvetica text documents drawn through PdfCanvas. makeOddPagePdf picks the boxes and
 * /Rotate for the kind and draws a green square whose user-space coordinates come from
 * greenSquare, chosen so that the square lands at the same visible spot on every kind. Tests then
 * render a page with renderPage, sample it with pixelAt and compare with isNear. qpdfCheckProblems
 * runs the qpdf command line on the bytes.
 */
#include "support/odd_pages.h"

#include "pdf/pdf_canvas.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QProcess>
#include <QTemporaryFile>

#ifndef POINTERHOLDER_TRANSITION
// The qpdf headers read this macro, so it must be defined before any of them is included; a value
// already set by the build is kept.
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace testing_support {
namespace {

// The four numbers are lower-left x, lower-left y, upper-right x and upper-right y, returned as
// the array form page boxes use.
QPDFObjectHandle box(double a, double b, double c, double d) {
    return QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(a, b, c, d));
}

// The green square in each page's own user space: the visible top-left
// corner (360, 260), side 20.
const char* greenSquare(OddPage kind) {
    switch (kind) {
    case OddPage::plain: return "360 20 20 20 re";               // y up from 0, height 300
    case OddPage::mediaBoxOffset: return "460 220 20 20 re";     // origin (100, 200)
    case OddPage::cropBox: return "420 60 20 20 re";             // crop origin (60, 40)
    case OddPage::rotate90:                                      // visible x = uy, y = ux
    case OddPage::inherited: return "260 360 20 20 re";
    case OddPage::rotate180: return "20 260 20 20 re";           // x = 400 - ux, y = uy
    case OddPage::rotate270: return "20 20 20 20 re";             // x = 400 - uy, y = 300 - ux
    case OddPage::rotatedCropOffset: return "260 360 20 20 re";  // as rotate90, crop at origin
    case OddPage::scaledContent:
    case OddPage::unbalancedContent: return "360 20 20 20 re";
    }
    // Reached only for a value outside the enumerators; the empty string then draws nothing, since
    // the fill has no path.
    return "";
}

}  // namespace

// Listed in declaration order; a new enumerator must also be added here, or tests looping over
// every kind will skip it.
QList<OddPage> allOddPages() {
    return {OddPage::plain,     OddPage::mediaBoxOffset,    OddPage::cropBox,       OddPage::rotate90,
            OddPage::rotate180, OddPage::rotate270,         OddPage::rotatedCropOffset,
            OddPage::scaledContent, OddPage::unbalancedContent, OddPage::inherited};
}

QString nameOf(OddPage kind) {
    switch (kind) {
    case OddPage::plain: return "plain";
    case OddPage::mediaBoxOffset: return "mediaBoxOffset";
    case OddPage::cropBox: return "cropBox";
    case OddPage::rotate90: return "rotate90";
    case OddPage::rotate180: return "rotate180";
    case OddPage::rotate270: return "rotate270";
    case OddPage::rotatedCropOffset: return "rotatedCropOffset";
    case OddPage::scaledContent: return "scaledContent";
    case OddPage::unbalancedContent: return "unbalancedContent";
    case OddPage::inherited: return "inherited";
    }
    return {};
}

QByteArray makeOddPagePdf(OddPage kind) {
    QPDF qpdf;
    qpdf.emptyPDF();
    // Resources stay empty because the content only sets colours, draws a path and changes the
    // matrix, which need no named resources.
    auto page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    // The square is wrapped in q … Q, so its green fill colour does not outlast it; only the kinds
    // changed below leave state behind.
    std::string content = std::string("q 0 0.6 0 rg ") + greenSquare(kind) + " f Q\n";
    switch (kind) {
    case OddPage::plain:
    case OddPage::scaledContent:
    case OddPage::unbalancedContent: page.replaceKey("/MediaBox", box(0, 0, 400, 300)); break;
    case OddPage::mediaBoxOffset: page.replaceKey("/MediaBox", box(100, 200, 500, 500)); break;
    case OddPage::cropBox:
        page.replaceKey("/MediaBox", box(0, 0, 500, 400));
        page.replaceKey("/CropBox", box(60, 40, 460, 340));
        break;
    case OddPage::rotate90:
        page.replaceKey("/MediaBox", box(0, 0, 300, 400));
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
        break;
    case OddPage::rotate180:
        page.replaceKey("/MediaBox", box(0, 0, 400, 300));
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(180));
        break;
    case OddPage::rotate270:
        page.replaceKey("/MediaBox", box(0, 0, 300, 400));
        // The value is stored as −90; readers turn it into 270, which is the case the square's
        // coordinates are traced for.
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(-90));
        break;
    case OddPage::rotatedCropOffset:
        // The media box is larger and offset, but the visible area is the 300 × 400 crop at the
        // origin, so after rotation it is 400 × 300 and the square uses the rotate90 coordinates.
        page.replaceKey("/MediaBox", box(-50, -80, 450, 420));
        page.replaceKey("/CropBox", box(0, 0, 300, 400));
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
        break;
    // This page gets no /MediaBox of its own, so readers must take the box and rotation from the
    // parent /Pages node.
    case OddPage::inherited: break;  // set on the page tree node below
    }
    // Appended after the balanced Q, so a 3× scale, a grey fill and a line width of 2 stay in
    // force for anything drawn after this stream.
    if (kind == OddPage::scaledContent) content += "3 0 0 3 0 0 cm 0.5 g 2 w\n";
    // The two leading Q have no q to close. At the end, 0.2 and then 3 leave a net scale of 0.6
    // with one q still open.
    if (kind == OddPage::unbalancedContent) content = "Q Q\n" + content + "0.2 0 0 0.2 0 0 cm q 3 0 0 3 0 0 cm 0.5 g\n";
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&qpdf, content));
    // The page dictionary is made indirect before it is added, and false appends it after any
    // existing pages.
    QPDFPageDocumentHelper(qpdf).addPage(QPDFPageObjectHelper(qpdf.makeIndirectObject(page)), false);
    if (kind == OddPage::inherited) {
        auto pages = qpdf.getRoot().getKey("/Pages");
        pages.replaceKey("/MediaBox", box(0, 0, 300, 400));
        pages.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
    }
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    // A static /ID makes the bytes the same for the same kind on every run.
    writer.setStaticID(true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

QByteArray makeHelveticaTextPdf(const QList<QStringList>& pages) {
    QPDF qpdf;
    qpdf.emptyPDF();
    QPDFPageDocumentHelper document(qpdf);
    for (const QStringList& lines : pages) {
        auto page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", box(0, 0, 595, 842));
        page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&qpdf, std::string()));
        QPDFPageObjectHelper helper(qpdf.makeIndirectObject(page));
        document.addPage(helper, false);
        vellumor::pdf::PdfCanvas canvas(qpdf, helper);
        // Line i's box starts 20 points below the previous one, for example i = 2 gives a 480 × 20
        // box with its top-left corner at (56, 84).
        for (qsizetype i = 0; i < lines.size(); ++i)
            canvas.drawText(QRectF(56, 44 + 20 * i, 480, 20), lines[i], vellumor::pdf::StandardFont::helvetica, 14,
                            Qt::black, vellumor::pdf::TextAlign::topLeft);
    }
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

QImage renderPage(const QByteArray& pdf, int pageIndex, double scale, bool withAnnotations) {
    // QBuffer needs a non-const QByteArray, so the bytes are copied; both live until the function
    // returns, as long as the document reads them.
    QByteArray bytes = pdf;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // A document that does not load yields a null image.
    if (document.status() != QPdfDocument::Status::Ready) return {};
    // The page size in points times pixels per point; for example a 400 × 300 page at scale 2
    // renders at 800 × 600.
    const QSizeF size = document.pagePointSize(pageIndex) * scale;
    QPdfDocumentRenderOptions options;
    if (withAnnotations) options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    QImage page = document.render(pageIndex, size.toSize(), options);
    // Drawing the render over a white ARGB32 image turns any unpainted or transparent area white,
    // so pixel checks compare against white.
    QImage out(page.size(), QImage::Format_ARGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, page);
    painter.end();
    return out;
}

QColor pixelAt(const QImage& rendered, QPointF p, double scale) {
    // Coordinates are truncated, not rounded; for example (365, 265) at scale 2 reads pixel (730,
    // 530).
    const QPoint px(int(p.x() * scale), int(p.y() * scale));
    // A point off the image gives an invalid colour, which isNear always rejects.
    if (!rendered.rect().contains(px)) return QColor();
    return rendered.pixelColor(px);
}

bool isNear(const QColor& a, const QColor& e, int tolerance) {
    // Each of red, green and blue must lie within the tolerance; alpha is not compared.
    return a.isValid() && std::abs(a.red() - e.red()) <= tolerance && std::abs(a.green() - e.green()) <= tolerance &&
           std::abs(a.blue() - e.blue()) <= tolerance;
}

QString qpdfCheckProblems(const QByteArray& pdf) {
    QTemporaryFile file;
    if (!file.open()) return QStringLiteral("could not write a temporary file");
    file.write(pdf);
    // Flushed so the separate qpdf process reads every byte; the file stays open and is removed
    // when it goes out of scope.
    file.flush();
    QProcess qpdf;
    qpdf.setProcessChannelMode(QProcess::MergedChannels);
    qpdf.start(QStringLiteral("/usr/bin/qpdf"), {QStringLiteral("--check"), file.fileName()});
    // Waits at most 60 seconds.
    if (!qpdf.waitForFinished(60000)) return QStringLiteral("qpdf --check did not finish");
    const QString output = QString::fromUtf8(qpdf.readAll());
    // Exit 0 is clean; 3 means warnings, which we treat as problems too.
    if (qpdf.exitStatus() != QProcess::NormalExit || qpdf.exitCode() != 0) return output.isEmpty() ? "failed" : output;
    return {};
}

}  // namespace testing_support
