// PdfCanvas: what is drawn appears where it was asked for on every kind of
// page, checked by rendering the written document and reading pixels.
#include "pdf/pdf_canvas.h"
#include "support/odd_pages.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace vellumor::pdf;
using testing_support::OddPage;
using testing_support::isNear;
using testing_support::pixelAt;
using testing_support::renderPage;

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 153, 0);  // the fixtures' existing artwork
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

// Serialises the whole document to memory with QPDFWriter's default settings, so the result can go
// to renderPage and to the qpdf check.
QByteArray written(QPDF& qpdf) {
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    // QByteArray's pointer-and-size constructor copies the bytes, so the result stays valid after
    // the writer's buffer is released.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// Loads `pdf`, lets `draw` work on a canvas over page `pageIndex`, writes the result.
QByteArray drawOn(const QByteArray& pdf, const std::function<void(PdfCanvas&)>& draw, int pageIndex = 0) {
    // A fresh QPDF is made on each call: the input bytes are only read, so every drawing starts
    // from the unmodified document.
    QPDF qpdf;
    qpdf.processMemoryFile("input", pdf.constData(), size_t(pdf.size()));
    auto pages = QPDFPageDocumentHelper(qpdf).getAllPages();
    // at() throws std::out_of_range when pageIndex is past the last page, and that fails the
    // calling test.
    PdfCanvas canvas(qpdf, pages.at(size_t(pageIndex)));
    draw(canvas);
    // Here the canvas is finished explicitly before writing. The form and shared-resource tests
    // leave this to the destructor instead, which is why their canvases live in inner scopes.
    canvas.finish();
    return written(qpdf);
}

// The image is encoded to PNG in memory because drawImage takes encoded image bytes, not a QImage.
QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The horizontal extent, in points, of non-white pixels on row y of the render.
std::pair<double, double> inkExtent(const QImage& image, double y, double scale = 2.0) {
    int first = -1, last = -1;
    // Renders have two pixels per point (800 × 600 for a 400 × 300 page), so point y maps to pixel
    // row y·scale.
    const int row = int(y * scale);
    for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, row)) < 160) {
            if (first < 0) first = x;
            last = x;
        }
    // Adding 1 to last covers the whole last ink pixel: ink in pixels 80 to 119 at scale 2 gives
    // (40, 60). A row with no ink gives (-0.5, 0).
    return {first / scale, (last + 1) / scale};
}

// The fixture is parameterised on OddPage, so each TEST_P runs once for every kind that
// allOddPages lists.
class PageKinds : public ::testing::TestWithParam<OddPage> {};

}  // namespace

TEST_P(PageKinds, DrawsWhereTheUserSeesThePage) {
    const QByteArray original = testing_support::makeOddPagePdf(GetParam());
    const QImage before = renderPage(original);
    // Every kind's shown page is 400 × 300 and renders at 800 × 600, whatever its boxes and
    // rotation. pixelAt takes positions in points.
    ASSERT_EQ(before.size(), QSize(800, 600));
    // (370, 270) is the centre of the fixture's green square, shown at (360, 260) with side 20.
    // Checking it before drawing keeps a broken fixture from being blamed on the canvas.
    ASSERT_TRUE(isNear(pixelAt(before, {370, 270}), kGreen)) << "fixture artwork is not where it should be";

    QSizeF canvasSize;
    const QByteArray out = drawOn(original, [&](PdfCanvas& c) {
        // The canvas size is the page as the user sees it, already turned and cropped.
        canvasSize = c.size();
        c.setNoPen();
        c.setBrush(kRed);
        c.drawRect(QRectF(50, 50, 60, 40));
        c.setPen(PdfPen{kBlue, 4});
        c.drawLine(QPointF(200, 100), QPointF(300, 100));
    });
    EXPECT_EQ(canvasSize, QSizeF(400, 300));
    EXPECT_EQ(testing_support::qpdfCheckProblems(out), QString());

    const QImage after = renderPage(out);
    // The rectangle spans x 50..110 and y 50..90. Its centre and the points 2 inside opposite
    // corners must be red, and points 4 beyond each edge white, so any offset, flip or scale
    // shows.
    EXPECT_TRUE(isNear(pixelAt(after, {80, 70}), kRed));
    EXPECT_TRUE(isNear(pixelAt(after, {52, 52}), kRed));
    EXPECT_TRUE(isNear(pixelAt(after, {108, 88}), kRed));
    for (QPointF outside : {QPointF(46, 70), QPointF(114, 70), QPointF(80, 46), QPointF(80, 94)})
        EXPECT_TRUE(isNear(pixelAt(after, outside), kWhite)) << outside.x() << "," << outside.y();
    // The 4-point pen is centred on y 100 and covers 98..102, so y 104 stays white while y 100 is
    // blue.
    EXPECT_TRUE(isNear(pixelAt(after, {250, 100}), kBlue));
    EXPECT_TRUE(isNear(pixelAt(after, {250, 104}), kWhite));
    // The page's own content must still render in place after the canvas has drawn over it.
    EXPECT_TRUE(isNear(pixelAt(after, {370, 270}), kGreen)) << "existing artwork moved";
}

TEST_P(PageKinds, TransformsTurnClockwiseAndRestore) {
    const QByteArray out = drawOn(testing_support::makeOddPagePdf(GetParam()), [](PdfCanvas& c) {
        c.setNoPen();
        c.save();
        // With the translation applied first, rotate(90) turns about (200, 150): a point (x, y)
        // lands at (200 − y, 150 + x), so the 100 × 20 rectangle covers x 180..200, y 150..250.
        c.translate(200, 150);
        c.rotate(90);
        c.setBrush(kRed);
        c.drawRect(QRectF(0, 0, 100, 20));  // turned clockwise: x 180..200, y 150..250
        c.restore();
        c.drawRect(QRectF(10, 10, 20, 20));  // the brush was restored too: nothing filled
        c.setBrush(kBlue);
        // If the transform had survived restore(), this square would land away from (40..60,
        // 10..30) and leave (50, 20) white.
        c.drawRect(QRectF(40, 10, 20, 20));
    });
    const QImage image = renderPage(out);
    EXPECT_TRUE(isNear(pixelAt(image, {190, 240}), kRed));
    // (250, 160) is where the rectangle would sit, x 200..300 and y 150..170, if the rotation had
    // been dropped.
    EXPECT_TRUE(isNear(pixelAt(image, {250, 160}), kWhite)) << "drawn unrotated";
    EXPECT_TRUE(isNear(pixelAt(image, {190, 140}), kWhite)) << "turned anticlockwise";
    EXPECT_TRUE(isNear(pixelAt(image, {20, 20}), kWhite)) << "brush not restored";
    EXPECT_TRUE(isNear(pixelAt(image, {50, 20}), kBlue)) << "translation not restored";
}

INSTANTIATE_TEST_SUITE_P(OddPages, PageKinds, ::testing::ValuesIn(testing_support::allOddPages()),
                         [](const auto& info) { return testing_support::nameOf(info.param).toStdString(); });

TEST(PdfCanvasTest, OpacityComesFromPenBrushAndCanvas) {
    const QByteArray out = drawOn(testing_support::makeOddPagePdf(OddPage::plain), [](PdfCanvas& c) {
        c.setNoPen();
        c.setBrush(QColor(255, 0, 0, 128));
        c.drawRect(QRectF(20, 20, 40, 40));
        c.setBrush(kBlue);
        c.setOpacity(0.5);
        c.drawRect(QRectF(100, 20, 40, 40));
        // Opacity is reset to 1 so that the line's grey comes only from the pen's own alpha.
        c.setOpacity(1);
        c.setPen(PdfPen{QColor(0, 0, 0, 64), 10});
        c.drawLine(QPointF(200, 40), QPointF(300, 40));
        c.setPen(PdfPen{kBlack, 1});
        c.setOpacity(0.5);
        c.setNoBrush();
        c.drawText(QRectF(0, 100, 400, 100), "MMMM", StandardFont::helveticaBold, 60, kBlack);
    });
    EXPECT_EQ(testing_support::qpdfCheckProblems(out), QString());
    const QImage image = renderPage(out);
    // Each expected colour is the drawn colour mixed with white paper: alpha 128 red gives about
    // (255, 127, 127), opacity 0.5 on opaque blue gives (127, 127, 255), and alpha 64 black gives
    // 255 × (1 − 64/255) ≈ 191.
    EXPECT_TRUE(isNear(pixelAt(image, {40, 40}), QColor(255, 127, 127), 12));
    EXPECT_TRUE(isNear(pixelAt(image, {120, 40}), QColor(127, 127, 255), 12));
    EXPECT_TRUE(isNear(pixelAt(image, {250, 40}), QColor(191, 191, 191), 12));
    // The text is grey, not black: find its darkest pixel.
    int darkest = 255;
    // The text box spans points 100..200, which is pixel rows 200..399. Its darkest pixel should
    // be half black, about 127, because the 0.5 canvas opacity applies to text as well.
    for (int y = 200; y < 400; ++y)
        for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    EXPECT_NEAR(darkest, 127, 12);
}

TEST(PdfCanvasTest, TextWidthUsesTheFontsGlyphWidths) {
    struct Case {
        QString text;
        StandardFont font;
        double size;
        double width;
    };
    // Each width is the sum of the standard font's per-mille glyph widths times the size.
    // Helvetica "Hello" is 722 + 556 + 222 + 222 + 556 = 2278, so 22.78 at size 10; the 1e-9
    // tolerance allows nothing beyond that arithmetic.
    const QList<Case> cases = {
        {"Hello", StandardFont::helvetica, 10, 22.78},
        {"Hello", StandardFont::helveticaBold, 10, 24.45},
        {"APPROVED", StandardFont::helveticaBold, 20, 112.24},
        {"Signed with Vellumor", StandardFont::helveticaBold, 10, 101.69},
        {"The quick brown fox", StandardFont::helvetica, 12, 107.376},
        {QString::fromUtf8("é€—·"), StandardFont::helvetica, 1, 0.556 + 0.556 + 1.0 + 0.278},
        {QString::fromUtf8("Ω"), StandardFont::helveticaBold, 1, 0.611},  // shown as "?"
        {"", StandardFont::helvetica, 12, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PdfCanvas::textWidth(c.text, c.font, c.size), c.width, 1e-9) << c.text.toStdString();
}

TEST(PdfCanvasTest, DrawnTextIsAsWideAsMeasuredAndCentred) {
    const QRectF box(40, 100, 320, 60);
    for (StandardFont font : {StandardFont::helvetica, StandardFont::helveticaBold}) {
        const QString text = "HIHIHIHIH";  // straight sides: ink edges are glyph edges
        const double width = PdfCanvas::textWidth(text, font, 30);
        // The rotate90 fixture is used so that placement is checked after the shown page has been
        // mapped onto turned user space.
        const QByteArray out = drawOn(testing_support::makeOddPagePdf(OddPage::rotate90), [&](PdfCanvas& c) {
            c.drawText(box, text, font, 30, kBlack, TextAlign::centred);
            c.drawText(QRectF(40, 200, 320, 60), text, font, 30, kBlack, TextAlign::topLeft);
        });
        const QImage image = renderPage(out);
        // The row at the box's vertical centre, y 130, crosses the whole line of text.
        const auto [left, right] = inkExtent(image, box.center().y());
        // The ink stops short of the advance by H's side bearings, about 0.15 em.
        EXPECT_NEAR(right - left, width - 0.15 * 30, 1.5);
        // The ink's midpoint must sit within one point of the box's centre x, 200.
        EXPECT_NEAR((left + right) / 2, box.center().x(), 1.0);
        // Capitals (cap height 0.718 em) sit centred vertically.
        int top = -1, bottom = -1;
        // This scans pixel rows 190..329, which is points 95..165 and spans the box's 100..160,
        // down the pixel column at the box's centre x.
        for (int y = 190; y < 330; ++y)
            if (qGray(image.pixel(int(box.center().x() * 2), y)) < 160) {
                if (top < 0) top = y;
                bottom = y;
            }
        // (top + bottom + 1) / 4 turns the ink's pixel span into its midpoint in points. The
        // expectation puts the baseline 0.2555 em below the box centre and the capitals' middle
        // half the cap height above it: 130 + 7.665 − 10.77 = 126.895.
        EXPECT_NEAR((top + bottom + 1) / 4.0, box.center().y() + 0.2555 * 30 - 0.359 * 30, 1.5);
        // Row 215 is 15 points below the top edge of the top-left box, so it meets that text's
        // capitals when the text is placed against the top. Its first ink must lie within 3 points
        // of the box's left edge, 40.
        const auto [topLeftStart, topLeftEnd] = inkExtent(image, 215);
        EXPECT_NEAR(topLeftStart, 40, 3);
    }
}

TEST(PdfCanvasTest, ImagesKeepOrientationAndTransparency) {
    QImage picture(40, 20, QImage::Format_ARGB32);
    // Filling with transparent first leaves columns 20..29 of the top half at alpha 0, because no
    // branch below paints them.
    picture.fill(Qt::transparent);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            if (y < 10 && x < 20) picture.setPixelColor(x, y, kBlue);          // top left: opaque blue
            if (y >= 10) picture.setPixelColor(x, y, QColor(255, 255, 0));     // bottom: opaque yellow
            if (y < 10 && x >= 30) picture.setPixelColor(x, y, QColor(0, 0, 0, 128));  // half see-through
        }
    QImage grey(10, 10, QImage::Format_RGB32);
    grey.fill(QColor(100, 100, 100));
    bool garbageDrawn = true;
    const QByteArray out = drawOn(testing_support::makeOddPagePdf(OddPage::cropBox), [&](PdfCanvas& c) {
        c.setNoPen();
        c.setBrush(kRed);
        c.drawRect(QRectF(100, 100, 200, 100));
        // The 40 × 20 image is stretched five times into the red 200 × 100 rectangle. Its blue
        // quarter covers x 100..200, y 100..150; the transparent strip x 200..250 shows the red;
        // the half-black strip x 250..300 darkens red to about (128, 0, 0); and the yellow half
        // covers y 150..200.
        EXPECT_TRUE(c.drawImage(QRectF(100, 100, 200, 100), png(picture)));
        // An RGB32 image has no alpha channel and must come out as plain grey.
        EXPECT_TRUE(c.drawImage(QRectF(320, 20, 40, 40), png(grey)));
        // Bytes that are not an image make drawImage return false, and (25, 25) staying white
        // shows nothing was drawn for them.
        garbageDrawn = c.drawImage(QRectF(0, 0, 50, 50), QByteArray("not an image"));
    });
    EXPECT_FALSE(garbageDrawn);
    EXPECT_EQ(testing_support::qpdfCheckProblems(out), QString());
    const QImage image = renderPage(out);
    EXPECT_TRUE(isNear(pixelAt(image, {140, 120}), kBlue));
    EXPECT_TRUE(isNear(pixelAt(image, {220, 120}), kRed)) << "transparent part is not transparent";
    EXPECT_TRUE(isNear(pixelAt(image, {280, 120}), QColor(128, 0, 0), 20));
    EXPECT_TRUE(isNear(pixelAt(image, {200, 180}), QColor(255, 255, 0))) << "image upside down";
    EXPECT_TRUE(isNear(pixelAt(image, {340, 40}), QColor(100, 100, 100), 8));
    EXPECT_TRUE(isNear(pixelAt(image, {25, 25}), kWhite));
}

TEST(PdfCanvasTest, ShapesArcsAndPaths) {
    const QByteArray out = drawOn(testing_support::makeOddPagePdf(OddPage::mediaBoxOffset), [](PdfCanvas& c) {
        c.setPen(PdfPen{kBlack, 4});
        c.drawEllipse(QRectF(20, 20, 160, 80));  // outline only
        c.setNoPen();
        c.setBrush(kBlue);
        c.drawEllipse(QRectF(200, 20, 160, 80));  // filled only
        c.setNoBrush();
        c.setPen(PdfPen{kRed, 6});
        // The circle has centre (70, 200) and radius 50, and angles run clockwise on the shown
        // page: 0 is (120, 200) and 90 is (70, 250).
        c.drawArc(QRectF(20, 150, 100, 100), 0, 90);  // right → bottom, clockwise
        // Start 180 is (20, 200) and a sweep of −45 ends at 135. So (24, 219), about 158° and 50
        // from the centre, is on the arc, while its mirror (24, 181) is not.
        c.drawArc(QRectF(20, 150, 100, 100), 180, -45);  // left → towards the bottom-left
        // Round caps reach past the end point; flat caps stop at it.
        QPainterPath stroke;
        stroke.moveTo(160, 200);
        stroke.lineTo(240, 200);
        // A 16-point round cap extends the stroke 8 points past its end at x 240, so x 245 is
        // covered; the flat cap drawn below stops at 240.
        c.setPen(PdfPen::rounded(kBlack, 16));
        c.drawPath(stroke);
        c.setPen(PdfPen{kBlack, 16});
        c.drawLine(QPointF(160, 260), QPointF(240, 260));
        c.setNoPen();
        c.setBrush(kGreen);
        // (300, 170) is inside the triangle, and (370, 240) lies beyond its long side x + y = 530.
        c.drawPolygon({QPointF(280, 150), QPointF(380, 150), QPointF(280, 250)});
    });
    EXPECT_EQ(testing_support::qpdfCheckProblems(out), QString());
    const QImage image = renderPage(out);
    // The outline box is x 20..180, y 20..100, so (180, 60) and (100, 20) fall on the stroke and
    // (100, 60) falls inside it.
    EXPECT_TRUE(isNear(pixelAt(image, {180, 60}), kBlack)) << "ellipse outline, right";
    EXPECT_TRUE(isNear(pixelAt(image, {100, 20}), kBlack)) << "ellipse outline, top";
    EXPECT_TRUE(isNear(pixelAt(image, {100, 60}), kWhite)) << "unfilled ellipse filled";
    EXPECT_TRUE(isNear(pixelAt(image, {280, 60}), kBlue));
    // This point is inside the bounding rectangle but outside the ellipse: ((205 − 280)/80)² +
    // ((25 − 60)/40)² ≈ 0.88 + 0.77, which is more than 1.
    EXPECT_TRUE(isNear(pixelAt(image, {205, 25}), kWhite)) << "ellipse is a rectangle";
    EXPECT_TRUE(isNear(pixelAt(image, {70, 250}), kRed)) << "arc bottom";
    EXPECT_TRUE(isNear(pixelAt(image, {120, 200}), kRed)) << "arc start";
    EXPECT_TRUE(isNear(pixelAt(image, {70, 150}), kWhite)) << "arc went anticlockwise";
    EXPECT_TRUE(isNear(pixelAt(image, {20, 200}), kRed)) << "negative sweep start";
    EXPECT_TRUE(isNear(pixelAt(image, {24, 219}), kRed)) << "negative sweep goes anticlockwise";
    EXPECT_TRUE(isNear(pixelAt(image, {24, 181}), kWhite)) << "negative sweep went clockwise";
    EXPECT_TRUE(isNear(pixelAt(image, {245, 200}), kBlack)) << "round cap";
    EXPECT_TRUE(isNear(pixelAt(image, {245, 260}), kWhite)) << "flat cap";
    EXPECT_TRUE(isNear(pixelAt(image, {300, 170}), kGreen));
    EXPECT_TRUE(isNear(pixelAt(image, {370, 240}), kWhite));
}

TEST(PdfCanvasTest, FormCanvasIsPlacedIntoARectangle) {
    QPDF qpdf;
    const QByteArray input = testing_support::makeOddPagePdf(OddPage::rotate270);
    qpdf.processMemoryFile("input", input.constData(), size_t(input.size()));
    // forForm makes a 100 × 50 canvas that belongs to no page. finish() hands back what it drew as
    // a stream, which drawForm then places on a page.
    PdfCanvas form = PdfCanvas::forForm(qpdf, QSizeF(100, 50));
    EXPECT_EQ(form.size(), QSizeF(100, 50));
    form.setNoPen();
    form.setBrush(kRed);
    form.drawRect(QRectF(0, 0, 50, 25));  // top-left quarter
    form.drawText(QRectF(0, 25, 100, 25), "Seal", StandardFont::helvetica, 10, kBlack);
    QPDFObjectHandle xobject = form.finish();
    ASSERT_TRUE(xobject.isStream());
    {
        // The inner scope ends this canvas before written() runs, because the canvas is never
        // finished explicitly.
        PdfCanvas page(qpdf, QPDFPageDocumentHelper(qpdf).getAllPages().at(0));
        // The form is scaled by 2, so its red quarter covers x 200..300, y 100..150. The three
        // probes check that area from inside, to its right and below it.
        page.drawForm(QRectF(200, 100, 200, 100), xobject);  // twice the size
    }  // finished by the destructor
    const QByteArray out = written(qpdf);
    EXPECT_EQ(testing_support::qpdfCheckProblems(out), QString());
    const QImage image = renderPage(out);
    EXPECT_TRUE(isNear(pixelAt(image, {240, 120}), kRed));
    EXPECT_TRUE(isNear(pixelAt(image, {340, 120}), kWhite));
    EXPECT_TRUE(isNear(pixelAt(image, {240, 170}), kWhite));
}

TEST(PdfCanvasTest, SharedResourcesAndFontsStayShared) {
    // Two pages sharing one resource dictionary.
    QPDF source;
    source.emptyPDF();
    auto resources = source.makeIndirectObject(QPDFObjectHandle::newDictionary());
    for (int i = 0; i < 2; ++i) {
        auto page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 400, 300)));
        // Both pages point at the same indirect dictionary, so a change made through one page's
        // /Resources would show on the other.
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&source, "q Q"));
        QPDFPageDocumentHelper(source).addPage(QPDFPageObjectHelper(source.makeIndirectObject(page)), false);
    }
    const QByteArray input = written(source);

    QPDF qpdf;
    qpdf.processMemoryFile("input", input.constData(), size_t(input.size()));
    auto pages = QPDFPageDocumentHelper(qpdf).getAllPages();
    {
        PdfCanvas canvas(qpdf, pages.at(0));
        canvas.drawText(QRectF(0, 0, 400, 100), "First", StandardFont::helveticaBold, 20, kBlack);
        canvas.finish();
    }
    // Drawing on page 0 must leave page 1's resources without fonts, so the canvas must not have
    // added to the shared dictionary in place.
    EXPECT_FALSE(pages.at(1).getAttribute("/Resources", false).hasKey("/Font")) << "page 2 changed";
    {
        PdfCanvas canvas(qpdf, pages.at(1));
        canvas.drawText(QRectF(0, 0, 400, 100), "Second", StandardFont::helveticaBold, 20, kBlack);
    }
    // This takes the first entry of a page's /Font dictionary, which is enough here because each
    // page draws text in a single font.
    auto fontOf = [&](int i) {
        auto fonts = pages.at(size_t(i)).getAttribute("/Resources", false).getKey("/Font");
        return fonts.getKey(fonts.getKeys().begin()->c_str()).getObjGen();
    };
    EXPECT_EQ(fontOf(0), fontOf(1)) << "each page got its own copy of the font";
    const QByteArray out = written(qpdf);
    EXPECT_EQ(testing_support::qpdfCheckProblems(out), QString());
}

TEST(PdfCanvasTest, RepeatedDrawingDoesNotNestEndlessly) {
    struct Case {
        OddPage kind;
        int streamsAfterTwoCanvases;  // original content + fences + our two drawings
    };
    // Plain content needs no fence, so two canvases give the original stream plus two drawings.
    // scaledContent gets one fence stream, making four, and the second canvas must not add
    // another.
    for (const Case& c : {Case{OddPage::plain, 3}, Case{OddPage::scaledContent, 4}}) {
        QPDF qpdf;
        const QByteArray input = testing_support::makeOddPagePdf(c.kind);
        qpdf.processMemoryFile("input", input.constData(), size_t(input.size()));
        auto page = QPDFPageDocumentHelper(qpdf).getAllPages().at(0);
        // Each iteration builds its own canvas on the same page, and the destructor finishes it at
        // the end of the loop body.
        for (double x : {50.0, 150.0}) {
            PdfCanvas canvas(qpdf, page);
            canvas.setNoPen();
            canvas.setBrush(kRed);
            canvas.drawRect(QRectF(x, 50, 40, 40));
        }
        EXPECT_EQ(page.getObjectHandle().getKey("/Contents").getArrayNItems(), c.streamsAfterTwoCanvases);
        const QImage image = renderPage(written(qpdf));
        EXPECT_TRUE(isNear(pixelAt(image, {70, 70}), kRed));
        EXPECT_TRUE(isNear(pixelAt(image, {170, 70}), kRed));
        // The gap between the squares, x 90..150, must stay white, so neither square was stretched
        // or shifted into it.
        EXPECT_TRUE(isNear(pixelAt(image, {120, 70}), kWhite));
    }
}

TEST(PdfCanvasTest, CorpusPagesTakeDrawingWhereTheUserSeesIt) {
    // VELLUMOR_CORPUS_DIR is fixed at build time. Without the folder the test is skipped rather
    // than failed.
    const QDir corpus(QStringLiteral(VELLUMOR_CORPUS_DIR));
    if (!corpus.exists()) GTEST_SKIP() << "corpus folder absent";
    int drawn = 0;
    QDirIterator it(corpus.path(), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        SCOPED_TRACE(path.toStdString());
        QByteArray out;
        QSizeF size;
        try {
            QPDF qpdf;
            qpdf.setSuppressWarnings(true);
            qpdf.processMemoryFile("input", input.constData(), size_t(input.size()));
            auto pages = QPDFPageDocumentHelper(qpdf).getAllPages();
            // Empty documents and documents over 300 pages are passed over.
            if (pages.empty() || pages.size() > 300) continue;
            PdfCanvas canvas(qpdf, pages.front());
            size = canvas.size();
            // The two 16-point squares sit 4 points in from opposite corners, so they stay apart
            // from 48 points upward: at 48 they span 4..20 and 28..44.
            if (size.width() < 48 || size.height() < 48) continue;  // a thumbnail-sized page
            canvas.setNoPen();
            canvas.setBrush(kRed);
            // The later probes look at the squares' centres, (12, 12) and 12 points in from the
            // bottom-right corner, on a render at one pixel per point.
            canvas.drawRect(QRectF(4, 4, 16, 16));  // top-left corner
            canvas.drawRect(QRectF(size.width() - 20, size.height() - 20, 16, 16));  // bottom-right
            canvas.finish();
            out = written(qpdf);
        } catch (const std::exception&) {
            continue;  // needs a password or cannot be repaired: the document layer reports those
        }
        // Damage the input already had is not ours to judge: only inputs that
        // pass the check and render are held to it.
        if (!testing_support::qpdfCheckProblems(input).isEmpty() || renderPage(input, 0, 1.0).isNull()) continue;
        ++drawn;
        EXPECT_EQ(testing_support::qpdfCheckProblems(out).toStdString(), "");
        const QImage image = renderPage(out, 0, 1.0);
        ASSERT_FALSE(image.isNull());
        // At scale 1 the render's size in pixels equals the shown page in points, so it must match
        // the canvas size within a pixel.
        EXPECT_NEAR(image.width(), size.width(), 1.0);
        EXPECT_NEAR(image.height(), size.height(), 1.0);
        EXPECT_TRUE(isNear(pixelAt(image, {12, 12}, 1.0), kRed));
        EXPECT_TRUE(isNear(pixelAt(image, {size.width() - 12, size.height() - 12}, 1.0), kRed));
    }
    // More than 25 files must reach the checks, so a corpus where most files are skipped cannot
    // pass unnoticed.
    EXPECT_GT(drawn, 25);
}

TEST(PdfCanvasTest, PageWithoutContentOrResources) {
    QPDF source;
    source.emptyPDF();
    // The page dictionary has neither /Contents nor /Resources, so the canvas has to create both,
    // including a font entry for the text.
    auto page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 400, 300)));
    QPDFPageDocumentHelper(source).addPage(QPDFPageObjectHelper(source.makeIndirectObject(page)), false);
    const QByteArray out = drawOn(written(source), [](PdfCanvas& c) {
        c.setNoPen();
        c.setBrush(kRed);
        c.drawRect(QRectF(50, 50, 60, 40));
        c.drawText(QRectF(0, 150, 400, 50), "Text", StandardFont::helvetica, 20, kBlack);
    });
    EXPECT_EQ(testing_support::qpdfCheckProblems(out).toStdString(), "");
    EXPECT_TRUE(isNear(pixelAt(renderPage(out), {80, 70}), kRed));
}

TEST(PdfCanvasTest, ContentScanSeesOnlyRealOperators) {
    // q, Q and state operators hidden in strings, names, comments, hex strings,
    // dictionaries and inline image data must not count.
    const std::string tricky =
        "BT /F1 12 Tf 0 0 Td (Q Q \\) Q (nested Q) q) Tj <5151> Tj ET\n"
        "% Q Q Q cm\n"
        "/Q /cm BMC EMC /P << /Q 1 /MCID 0 >> BDC EMC\n"
        "BI /W 4 /H 1 /BPC 8 /CS /G ID Q Q\nEI Q\n"  // the image data is "Q Q\n"; then one real Q
        "q 0 0.6 0 rg 360 20 20 20 re f\n";  // re-opened: balanced overall
    struct Case {
        const char* name;
        std::string content;
        int streams;  // after one canvas: fences + original + ours
    };
    // Only the second case leaves state in force at the end of the content, so only it gets a
    // fence: 2 streams against 3.
    const QList<Case> cases = {
        // Balanced and clean: no fence, only our drawing is added.
        {"clean", "q\n" + tricky + "Q\n", 2},
        // A real scale left behind: one fence stream in front.
        {"leaves a scale behind", "q\n" + tricky + "Q 3 0 0 3 0 0 cm 0.5 g\n", 3},
    };
    for (const Case& c : cases) {
        QPDF source;
        source.emptyPDF();
        auto page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 400, 300)));
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&source, c.content));
        QPDFPageDocumentHelper(source).addPage(QPDFPageObjectHelper(source.makeIndirectObject(page)), false);
        const QByteArray input = written(source);

        QPDF qpdf;
        qpdf.processMemoryFile("input", input.constData(), size_t(input.size()));
        auto target = QPDFPageDocumentHelper(qpdf).getAllPages().at(0);
        {
            PdfCanvas canvas(qpdf, target);
            canvas.setNoPen();
            canvas.setBrush(kRed);
            canvas.drawRect(QRectF(50, 50, 60, 40));
        }
        EXPECT_EQ(target.getObjectHandle().getKey("/Contents").getArrayNItems(), c.streams) << c.name;
        const QByteArray out = written(qpdf);
        const QImage image = renderPage(out);
        EXPECT_TRUE(isNear(pixelAt(image, {80, 70}), kRed)) << c.name;
        // (120, 70) lies 10 points right of the rectangle's edge at x 110, so it stays white only
        // if the leftover 3× scale did not reach the new drawing.
        EXPECT_TRUE(isNear(pixelAt(image, {120, 70}), kWhite)) << c.name << ": drawing skewed";
        // The content's own green square is at user (360, 20) with side 20. On this unrotated
        // page, 300 points high, that shows at y 300 − 40 = 260 to 280, so (370, 270) is its
        // centre.
        EXPECT_TRUE(isNear(pixelAt(image, {370, 270}), kGreen)) << c.name;
    }
}
