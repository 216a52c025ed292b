// Stamps, notes, text markup and removing annotations, checked in the written
// document (QPDF, qpdf --check) and in renders (Qt PDF and poppler).
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/pdf_canvas.h"
#include "pdf/pdf_page_geometry.h"
#include "pdf/text_layer.h"
#include "services/pdf_service.h"
#include "support/odd_pages.h"
#include "support/pdf_factory.h"

using namespace vellumor;
using pdf::PdfPageGeometry;
using testing_support::OddPage;
namespace ts = testing_support;

namespace {

// Renders are made at 2 pixels per point, so pixel loops multiply point rectangles by this and
// changedBox divides pixel boxes by it; the 144 dpi poppler render is the same 2 × 72.
constexpr double kScale = 2.0;  // render pixels per point

// A loaded document for reading back what an operation wrote.
struct Loaded {
    // Kept as a member because processMemoryFile reads from this buffer rather than owning a copy;
    // bytes is declared before qpdf, so it is destroyed after the QPDF object that reads from it.
    QByteArray bytes;
    std::unique_ptr<QPDF> qpdf = std::make_unique<QPDF>();
    explicit Loaded(QByteArray b) : bytes(std::move(b)) {
        // Parses the whole buffer at construction; "written" is only the description qpdf uses for
        // this input in its messages.
        qpdf->processMemoryFile("written", bytes.constData(), size_t(bytes.size()));
    }
    // Builds a fresh page helper on each call and takes the page by zero-based index; at() throws
    // std::out_of_range for an index past the last page.
    QPDFPageObjectHelper page(int i) { return QPDFPageDocumentHelper(*qpdf).getAllPages().at(size_t(i)); }
    // Returns the dictionaries in the page's /Annots array, optionally only those whose /Subtype
    // equals the given name including its slash (for example "/Text"); a missing or non-array
    // /Annots gives an empty list and non-dictionary entries are skipped.
    std::vector<QPDFObjectHandle> annotations(int i, const char* subtype = nullptr) {
        std::vector<QPDFObjectHandle> out;
        QPDFObjectHandle annots = page(i).getObjectHandle().getKey("/Annots");
        if (!annots.isArray()) return out;
        for (QPDFObjectHandle a : annots.aitems())
            if (a.isDictionary() && (!subtype || a.getKey("/Subtype").isNameAndEquals(subtype))) out.push_back(a);
        return out;
    }
};

// The box (in points of the page as shown) of the pixels that differ between two renders.
QRectF changedBox(const QImage& before, const QImage& after, int tolerance = 24) {
    // Starts as a null QRect; uniting a null rectangle with another yields the other one, so the
    // first changed pixel becomes the box.
    QRect box;
    // Only the area both images cover is compared, so a size mismatch cannot index past either
    // image.
    for (int y = 0; y < std::min(before.height(), after.height()); ++y)
        for (int x = 0; x < std::min(before.width(), after.width()); ++x) {
            const QColor a = before.pixelColor(x, y), b = after.pixelColor(x, y);
            // A pixel counts as changed when its red, green and blue differences add up to more
            // than the tolerance, so faint anti-aliasing shifts under 24 are ignored; alpha is not
            // compared.
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) >
                tolerance)
                box |= QRect(x, y, 1, 1);
        }
    // No changed pixel gives an empty rectangle, which the tests check with isEmpty before
    // measuring.
    if (box.isEmpty()) return {};
    // Pixel coordinates become points of the page as shown; for example a box 120 pixels wide
    // starting at pixel 680 becomes 60 points wide starting at 340.
    return QRectF(box.left() / kScale, box.top() / kScale, (box.width()) / kScale, (box.height()) / kScale);
}

// A one-page document of the given size with no content, so any changed pixel comes from the
// operation under test.
QByteArray blankPage(QSizeF size) { return ts::makePdf({ts::PdfPageSpec{size, {}}}); }

// Returns the UserError message the work throws, or an empty string when it finishes; exceptions
// of other types propagate to the test.
QString failureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const UserError& error) {
        return error.message();
    }
    return {};
}

// The rectangle of a PDF rectangle array, in the page's user space.
QRectF userRect(QPDFObjectHandle array) { return pdf::rectangleOf(array); }

// The render poppler makes of page 1 (its crop box, 144 dpi).
QImage popplerRender(const QByteArray& pdf) {
    // The temporary directory holds the input and pdftoppm's output and is removed when the
    // function returns, after the image has been loaded into memory.
    QTemporaryDir dir;
    const QString in = dir.filePath("in.pdf");
    ts::writeFile(in, pdf);
    QProcess process;
    // With -singlefile pdftoppm writes exactly out.png for page 1 instead of a numbered name.
    process.start("pdftoppm", {"-cropbox", "-r", "144", "-png", "-f", "1", "-l", "1", "-singlefile", in,
                               dir.filePath("out")});
    // A timeout or a failing run returns a null image, which the caller asserts against; the
    // conversion makes pixels comparable with the Qt render.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return QImage(dir.filePath("out.png")).convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

// --- Stamps ---------------------------------------------------------------------------

TEST(PdfServiceStamp, IsCentredWhereTheUserClickedOnEveryKindOfPage) {
    // Each odd page kind shows a 400 × 300 page, so the same click ratio must land on the same
    // shown point whatever the page's boxes or rotation.
    for (OddPage kind : ts::allOddPages()) {
        SCOPED_TRACE(ts::nameOf(kind).toStdString());
        const QByteArray original = ts::makeOddPagePdf(kind);
        // The green square's centre, (370, 270) on the 400 × 300 page as shown; 60 points wide, upright.
        const PlacementRatio ratio{370.0 / 400, 270.0 / 300, 0.05, 0};
        const QByteArray stamped = PdfService::stampPage(original, 0, "APPROVED", 46, 125, 50, StampGlyph::check, ratio);
        EXPECT_EQ(ts::qpdfCheckProblems(stamped), QString());
        // Only pixels the stamp changed are boxed, so the page's own artwork does not widen the
        // box.
        const QRectF box = changedBox(ts::renderPage(original, 0, kScale), ts::renderPage(stamped, 0, kScale));
        ASSERT_FALSE(box.isEmpty());
        // 60 × 19.2 plus the border; clipped by the page's right edge at 400.
        EXPECT_NEAR(box.left(), 340, 2);
        // The stamp's centre is at x 370 and it is 60 wide, so it spans 340 to 400; the page edge
        // clips it, hiding the border on the right.
        EXPECT_NEAR(box.right(), 400, 1.5);
        EXPECT_NEAR(box.center().y(), 270, 2);
        // 19.2 is 0.32 × 60, and the border is max(60 / 75, 1.5) = 1.5.
        EXPECT_NEAR(box.height(), 19.2 + 1.5, 2);
        // The existing artwork stays.
        EXPECT_TRUE(ts::isNear(ts::pixelAt(ts::renderPage(stamped, 0, kScale), QPointF(362, 262), kScale),
                               QColor(0, 153, 0)));
    }
}

TEST(PdfServiceStamp, WidthIsTheRatioOfThePageWithinSixtyPointsAndNinetyFivePercent) {
    const struct {
        double pageWidth;
        double ratio;
        double expected;
    } cases[] = {{612, 0.05, 60}, {612, 0.95, 581.4}, {612, 0.4, 244.8}, {50, 0.4, 47.5}};
    for (const auto& c : cases) {
        // Folds both inputs into one traced number, for example 612000.4 for a 612-point page at
        // ratio 0.4.
        SCOPED_TRACE(c.pageWidth * 1000 + c.ratio);
        const QByteArray original = blankPage(QSizeF(c.pageWidth, 400));
        const QByteArray stamped = PdfService::stampPage(original, 0, "DRAFT", 21, 101, 192, StampGlyph::doc,
                                                         PlacementRatio{0.5, 0.5, c.ratio, 0});
        const QRectF box = changedBox(ts::renderPage(original, 0, kScale), ts::renderPage(stamped, 0, kScale));
        // The border grows with the stamp: 581.4 / 75 ≈ 7.75, while a 60-point stamp gets the 1.5
        // floor.
        const double border = std::max(c.expected / 75, 1.5);
        // The box cannot be wider than the page, which clips a stamp whose border overruns it.
        EXPECT_NEAR(box.width(), std::min(c.expected + border, c.pageWidth), 1.5);
        // The frame's height is 0.32 of its width, for example 0.32 × 244.8 ≈ 78.3, plus the
        // border.
        EXPECT_NEAR(box.height(), 0.32 * c.expected + border, 1.5);
    }
}

TEST(PdfServiceStamp, TurnsAboutItsCentre) {
    const QByteArray original = blankPage(QSizeF(400, 400));
    // A ratio of 0.5 on a 400-point page gives a 200-wide frame, 0.32 × 200 = 64 tall, turned by
    // −8 degrees.
    const QByteArray stamped = PdfService::stampPage(original, 0, "VOID", 211, 47, 47, StampGlyph::ban,
                                                     PlacementRatio{0.5, 0.5, 0.5, -8});
    const QRectF box = changedBox(ts::renderPage(original, 0, kScale), ts::renderPage(stamped, 0, kScale));
    // A 200 × 64 frame turned 8° anticlockwise still has its centre at (200, 200) and grows taller.
    EXPECT_NEAR(box.center().x(), 200, 1.5);
    EXPECT_NEAR(box.center().y(), 200, 1.5);
    // Turning by 8° adds about 200 × sin 8° ≈ 27.8 to the height, so the box must exceed 64 plus
    // twenty points.
    EXPECT_GT(box.height(), 64 + 2 * 10);
    // Anticlockwise on the page: the frame's right end rises, so the top-right
    // corner region has ink and the top-left one has none.
    const QImage after = ts::renderPage(stamped, 0, kScale);
    // Counts pixels darker than grey 200 inside a rectangle given in points.
    const auto inkIn = [&](QRectF r) {
        int n = 0;
        for (int y = int(r.top() * kScale); y < int(r.bottom() * kScale); ++y)
            for (int x = int(r.left() * kScale); x < int(r.right() * kScale); ++x)
                n += qGray(after.pixel(x, y)) < 200;
        return n;
    };
    // Both probes lie in the top 8 points of the turned box, one near the frame's right end (x 280
    // to 300) and one near its left end (x 100 to 120).
    EXPECT_GT(inkIn(QRectF(280, box.top(), 20, 8)), 0);
    EXPECT_EQ(inkIn(QRectF(100, box.top(), 20, 8)), 0);
}

TEST(PdfServiceStamp, EveryGlyphInksItsSquare) {
    const QByteArray original = blankPage(QSizeF(400, 300));
    // W 200, H 64, inset 10.24: the glyph square's side is 43.52 and its
    // top-left corner (110.24, 128.24) with the stamp centred at (200, 150).
    const QRectF square(110.24, 128.24, 43.52, 43.52);
    // All twelve glyphs are drawn one at a time on the same blank page so each is measured in the
    // same square.
    for (StampGlyph glyph : {StampGlyph::check, StampGlyph::cross, StampGlyph::ban, StampGlyph::eye, StampGlyph::flag,
                             StampGlyph::clock, StampGlyph::doc, StampGlyph::lock, StampGlyph::pen, StampGlyph::star,
                             StampGlyph::inbox, StampGlyph::badge}) {
        SCOPED_TRACE(int(glyph));
        // A one-letter label keeps the text away from the glyph square being measured.
        const QByteArray stamped =
            PdfService::stampPage(original, 0, "X", 0, 0, 0, glyph, PlacementRatio{0.5, 0.5, 0.5, 0});
        const QImage image = ts::renderPage(stamped, 0, kScale);
        int ink = 0, total = 0;
        for (int y = int(square.top() * kScale); y < int(square.bottom() * kScale); ++y)
            for (int x = int(square.left() * kScale); x < int(square.right() * kScale); ++x, ++total)
                ink += qGray(image.pixel(x, y)) < 128;
        // Between 5% and 90% of the square's pixels must be dark: the glyph draws a shape there
        // without filling the square solid.
        EXPECT_GT(ink, total / 20) << "the glyph draws something in its square";
        EXPECT_LT(ink, total * 9 / 10);
    }
}

TEST(PdfServiceStamp, LongLabelsShrinkInWholePointsNeverBelowSix) {
    const QString label = QStringLiteral("FOR PUBLIC RELEASE");
    const double base = 40;  // the stamp's height: start at min(0.7 × 40, 72) = 28
    for (double width : {400.0, 200.0, 120.0, 60.0, 10.0}) {
        SCOPED_TRACE(width);
        // Returns the font size the label gets in the given width for a stamp of the given height.
        const double size = PdfService::_fitFontSize(label, width, base);
        // Sizes go down from 28 one point at a time, so 28 minus the result must be a whole
        // number.
        const double steps = 28 - size;
        EXPECT_DOUBLE_EQ(steps, std::round(steps)) << "whole-point steps";
        EXPECT_GE(size, 6);
        const double used = pdf::PdfCanvas::textWidth(label, pdf::StandardFont::helveticaBold, size);
        // At the 6-point floor the label may still be too wide, so the fit is only checked above
        // it.
        if (size > 6) {
            EXPECT_LE(used, width);
        }
        // One point more must no longer fit, showing the result is the largest size that fits and
        // not merely one that does.
        if (size < 28) {
            EXPECT_GT(pdf::PdfCanvas::textWidth(label, pdf::StandardFont::helveticaBold, size + 1), width)
                << "the largest size that fits";
        }
    }
    // Ten points of width cannot hold this label at any size, so the floor is what comes back.
    EXPECT_DOUBLE_EQ(PdfService::_fitFontSize(label, 10, base), 6);
}

TEST(PdfServiceStamp, AnOutOfRangePageFailsWithThePageCheck) {
    EXPECT_EQ(failureOf([] {
                  // Page index 2 is zero-based; the message names it as page 3 of a 2-page
                  // document.
                  PdfService::stampPage(ts::makeNumberedPdf(2), 2, "FINAL", 27, 94, 32, StampGlyph::flag, {});
              }),
              "Page 3 does not exist (the document has 2).");
}

// --- Notes ----------------------------------------------------------------------------

TEST(PdfServiceNote, IconSitsUprightWithItsCornerWhereTheUserClickedOnEveryKindOfPage) {
    for (OddPage kind : ts::allOddPages()) {
        SCOPED_TRACE(ts::nameOf(kind).toStdString());
        const QByteArray original = ts::makeOddPagePdf(kind);
        // The click is in points of the page as shown, the same spot on every page kind.
        const QByteArray noted = PdfService::addNote(original, 0, QPointF(370, 270), "Check this");
        EXPECT_EQ(ts::qpdfCheckProblems(noted), QString());

        Loaded doc(noted);
        auto notes = doc.annotations(0, "/Text");
        ASSERT_EQ(notes.size(), 1u);
        QPDFObjectHandle note = notes.front();
        EXPECT_EQ(note.getKey("/Contents").getUTF8Value(), "Check this");
        EXPECT_TRUE(note.getKey("/Name").isNameAndEquals("/Note"));
        EXPECT_EQ(note.getKey("/T").getUTF8Value(), "Vellumor");
        // Flag bit 4 is the PDF annotation Print flag.
        EXPECT_EQ(note.getKey("/F").getIntValue() & 4, 4) << "printed";
        // The note comes with a popup that starts closed.
        ASSERT_TRUE(note.getKey("/Popup").isDictionary());
        EXPECT_TRUE(note.getKey("/Popup").getKey("/Open").isBool());
        EXPECT_FALSE(note.getKey("/Popup").getKey("/Open").getBoolValue());
        EXPECT_TRUE(note.getKey("/AP").getKey("/N").isStream());
        // The rectangle is the 24 × 24 square at the click, in the page's user space.
        const PdfPageGeometry geometry = PdfPageGeometry::of(doc.page(0));
        const QRectF shown = geometry.toShown(userRect(note.getKey("/Rect")));
        EXPECT_NEAR(shown.left(), 370, 0.01);
        EXPECT_NEAR(shown.top(), 270, 0.01);
        EXPECT_NEAR(shown.width(), 24, 0.01);

        // Drawn there, by its own appearance, the folded corner at the bottom right.
        const QImage before = ts::renderPage(original, 0, kScale, true);
        const QImage after = ts::renderPage(noted, 0, kScale, true);
        const QRectF box = changedBox(before, after);
        EXPECT_NEAR(box.left(), 370, 1.5);
        EXPECT_NEAR(box.top(), 270, 1.5);
        EXPECT_NEAR(box.width(), 24, 3);
        // One sample lies inside the folded corner at the bottom right of the 24-point square, the
        // other near the square's lower left, each checked against its expected colour.
        EXPECT_TRUE(ts::isNear(ts::pixelAt(after, QPointF(370 + 17.5, 270 + 17.5), kScale), QColor(255, 224, 130)));
        EXPECT_TRUE(ts::isNear(ts::pixelAt(after, QPointF(370 + 4, 270 + 19), kScale), QColor(255, 196, 0)));
    }
}

TEST(PdfServiceNote, ACornerClickKeepsTheIconOnThePage) {
    // A click at (399, 299) would put a 24-point icon past the page's edges.
    const QByteArray bytes = PdfService::addNote(blankPage(QSizeF(400, 300)), 0, QPointF(399, 299), "Corner");
    Loaded doc(bytes);
    const QRectF shown =
        PdfPageGeometry::of(doc.page(0)).toShown(userRect(doc.annotations(0, "/Text").front().getKey("/Rect")));
    // The icon is pushed back so it ends on the edges: 400 − 24 = 376 and 300 − 24 = 276.
    EXPECT_EQ(shown, QRectF(376, 276, 24, 24));
    const QRectF popup = PdfPageGeometry::of(doc.page(0)).toShown(
        userRect(doc.annotations(0, "/Popup").front().getKey("/Rect")));
    // The popup's rectangle must also lie within the 400 × 300 page.
    EXPECT_TRUE(QRectF(0, 0, 400, 300).contains(popup));
}

TEST(PdfServiceNote, NonLatinTextSurvives) {
    const QString text = QStringLiteral("Привет, 你好 — ✓ ünïcödé");
    const QByteArray bytes = PdfService::addNote(ts::makeNumberedPdf(1), 0, QPointF(10, 20), text);
    // qpdf's JSON output marks Unicode text strings with a "u:" prefix, so the note's text must
    // appear whole after it.
    const ts::QpdfRun json = ts::runQpdf({"--json", "--json-key=qpdf", "{in}"}, bytes);
    ASSERT_EQ(json.exitCode, 0);
    EXPECT_TRUE(json.output.contains(QStringLiteral("u:") + text)) << json.output.left(400).toStdString();
}

TEST(PdfServiceNote, AnAnnotationArraySharedWithAnotherPageIsNotChangedForIt) {
    // Two pages that share one /Annots array with one note in it.
    QByteArray shared = ts::withAnnotations(ts::makeNumberedPdf(2), {1, 0});
    {
        Loaded doc(shared);
        QPDFObjectHandle annots = doc.page(0).getObjectHandle().getKey("/Annots");
        // Making the array indirect lets both pages refer to the same object instead of holding
        // copies.
        annots = doc.qpdf->makeIndirectObject(annots);
        doc.page(0).getObjectHandle().replaceKey("/Annots", annots);
        doc.page(1).getObjectHandle().replaceKey("/Annots", annots);
        // The shared structure is written to memory and read back, so the test works on a file
        // whose pages already share the array.
        QPDFWriter writer(*doc.qpdf);
        writer.setOutputMemory();
        writer.write();
        auto buffer = writer.getBufferSharedPointer();
        // Copies the writer's buffer into a QByteArray before the writer and document go out of
        // scope.
        shared = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    }
    Loaded doc(PdfService::addNote(shared, 0, QPointF(100, 100), "Only here"));
    // Page 1 gets the new note next to the shared one, while page 2 keeps its single note, so the
    // shared array was not changed in place.
    EXPECT_EQ(doc.annotations(0, "/Text").size(), 2u);
    EXPECT_EQ(doc.annotations(1, "/Text").size(), 1u);
}

// --- Text markup ----------------------------------------------------------------------

namespace {

// The kind string passed to markText, the annotation subtype it must write and the colour expected
// in /C.
struct MarkKind {
    const char* kind;
    const char* subtype;
    QColor colour;
};
const MarkKind kKinds[] = {{"highlight", "/Highlight", QColor(255, 235, 59)},
                           {"underline", "/Underline", QColor(33, 150, 243)},
                           {"strikethrough", "/StrikeOut", QColor(211, 47, 47)}};

// The quadrilateral's corners brought back onto the page as shown.
QRectF shownQuad(const PdfPageGeometry& g, QPDFObjectHandle quad) {
    QRectF box;
    // Takes the numbers in x, y pairs; an odd trailing number is ignored.
    for (int i = 0; i + 1 < quad.getArrayNItems(); i += 2) {
        const QPointF p = g.toShown(QPointF(quad.getArrayItem(i).getNumericValue(),
                                            quad.getArrayItem(i + 1).getNumericValue()));
        // Each corner becomes a tiny rectangle because a zero-size QRectF is null and would be
        // skipped when united into the box.
        box |= QRectF(p, QSizeF(0.001, 0.001));
    }
    return box;
}

}  // namespace

TEST(PdfServiceMark, EachKindMarksEveryLineOfTheSelectionOverItsGlyphs) {
    const QByteArray bytes = ts::makeHelveticaTextPdf({{"Alpha beta gamma", "delta epsilon zeta"}});
    // The selection spans a line break, so the text layer gives one rectangle per line.
    const QList<QRectF> glyphs = pdf::TextLayer::selectionRects(bytes, 0, "gamma delta");
    ASSERT_EQ(glyphs.size(), 2);
    for (const MarkKind& k : kKinds) {
        SCOPED_TRACE(k.kind);
        // The selection carries a line break and spaces; it must still match the glyphs across the
        // two lines.
        const QByteArray marked = PdfService::markText(bytes, 0, "gamma\n  delta", k.kind);
        EXPECT_EQ(ts::qpdfCheckProblems(marked), QString());
        Loaded doc(marked);
        auto marks = doc.annotations(0, k.subtype);
        ASSERT_EQ(marks.size(), 2u) << "one per line";
        const PdfPageGeometry g = PdfPageGeometry::of(doc.page(0));
        for (size_t i = 0; i < marks.size(); ++i) {
            QPDFObjectHandle c = marks[i].getKey("/C");
            // /C holds colour parts from 0 to 1; scaled to 0 to 255 they must be within 1 of the
            // kind's colour.
            EXPECT_NEAR(c.getArrayItem(0).getNumericValue() * 255, k.colour.red(), 1);
            EXPECT_NEAR(c.getArrayItem(1).getNumericValue() * 255, k.colour.green(), 1);
            EXPECT_NEAR(c.getArrayItem(2).getNumericValue() * 255, k.colour.blue(), 1);
            EXPECT_EQ(marks[i].getKey("/Contents").getUTF8Value(), "gamma\n  delta") << "the text as selected";
            EXPECT_EQ(marks[i].getKey("/F").getIntValue() & 4, 4);
            EXPECT_TRUE(marks[i].getKey("/AP").getKey("/N").isStream());
            // Each line's quadrilateral must cover that line's glyphs within half a point.
            const QRectF quad = shownQuad(g, marks[i].getKey("/QuadPoints"));
            EXPECT_NEAR(quad.left(), glyphs[qsizetype(i)].left(), 0.5);
            EXPECT_NEAR(quad.right(), glyphs[qsizetype(i)].right(), 0.5);
            EXPECT_NEAR(quad.top(), glyphs[qsizetype(i)].top(), 0.5);
            EXPECT_NEAR(quad.bottom(), glyphs[qsizetype(i)].bottom(), 0.5);
            // Readers take the corners in the order top-left, top-right, bottom-left, bottom-right.
            QPDFObjectHandle q = marks[i].getKey("/QuadPoints");
            // Items 0 and 1 hold the first corner and items 6 and 7 the fourth.
            const QPointF topLeft = g.toShown(QPointF(q.getArrayItem(0).getNumericValue(), q.getArrayItem(1).getNumericValue()));
            const QPointF bottomRight = g.toShown(QPointF(q.getArrayItem(6).getNumericValue(), q.getArrayItem(7).getNumericValue()));
            EXPECT_LT(topLeft.x(), bottomRight.x());
            EXPECT_LT(topLeft.y(), bottomRight.y());
        }
    }
}

TEST(PdfServiceMark, TextUnderAHighlightStaysDarkInBothRenderersOnPlainAndTurnedPages) {
    const QByteArray plain = ts::makeHelveticaTextPdf({{"Highlighted words here"}});
    for (int rotation : {0, 90}) {
        SCOPED_TRACE(rotation);
        // Rotation 0 uses the page unchanged; 90 turns it a quarter so the highlight has to follow
        // text running down the page.
        const QByteArray bytes = rotation ? ts::withRotations(plain, {rotation}) : plain;
        // value(0) gives an empty rectangle when the word is not found, which the assertion stops
        // on.
        const QRectF word = pdf::TextLayer::selectionRects(bytes, 0, "Highlighted").value(0);
        ASSERT_FALSE(word.isEmpty());
        const QByteArray marked = PdfService::markText(bytes, 0, "Highlighted", "highlight");
        const QImage qt = ts::renderPage(marked, 0, kScale, true);
        const QImage poppler = popplerRender(marked);
        ASSERT_FALSE(poppler.isNull()) << "pdftoppm ran";
        for (const QImage* image : {&qt, &poppler}) {
            int darkest = 255, yellow = 0;
            // Skips one pixel at each edge of the word so anti-aliased borders do not decide the
            // result.
            for (int y = int(word.top() * kScale) + 1; y < int(word.bottom() * kScale) - 1; ++y)
                for (int x = int(word.left() * kScale) + 1; x < int(word.right() * kScale) - 1; ++x) {
                    const QColor p = image->pixelColor(x, y);
                    darkest = std::min(darkest, qGray(p.rgb()));
                    yellow += ts::isNear(p, QColor(255, 235, 59), 30);
                }
            // Dark pixels prove the highlight does not cover the glyphs opaquely; more than 20
            // yellow pixels within a tolerance of 30 prove it is drawn.
            EXPECT_LT(darkest, 70) << "the glyphs stay dark";
            EXPECT_GT(yellow, 20) << "the highlight shows";
        }
    }
}

TEST(PdfServiceMark, UnderlineRunsAlongTheBottomOfTheTextAsShownOnATurnedPage) {
    const QByteArray bytes = ts::withRotations(ts::makeHelveticaTextPdf({{"Underlined words"}}), {90});
    const QRectF word = pdf::TextLayer::selectionRects(bytes, 0, "Underlined").value(0);
    const QByteArray marked = PdfService::markText(bytes, 0, "Underlined", "underline");
    // The box covers only what the underline added to the render.
    const QRectF box = changedBox(ts::renderPage(bytes, 0, kScale, true), ts::renderPage(marked, 0, kScale, true));
    ASSERT_FALSE(box.isEmpty());
    // On a page turned a quarter the text runs down the page; its bottom as
    // shown is its left edge.
    EXPECT_LT(box.width(), word.width() / 3) << "a thin line, not a band";
    // The line's left edge meets the word's left edge.
    EXPECT_NEAR(box.left(), word.left(), 1.5);
    // The line runs the word's whole height as shown, which is its length on the turned page.
    EXPECT_NEAR(box.height(), word.height(), 2);
}

TEST(PdfServiceMark, AHintChoosesTheOccurrenceTheUserSelected) {
    const QByteArray bytes = ts::makeHelveticaTextPdf({{"Total 10", "Subtotal", "Total 20"}});
    const QRectF second(56, 84, 40, 16);  // the third line, where the second "Total" starts the line
    // The hint is a rectangle in points of the page as shown, passed after the kind.
    Loaded hinted(PdfService::markText(bytes, 0, "Total", "highlight", second));
    auto marks = hinted.annotations(0, "/Highlight");
    ASSERT_EQ(marks.size(), 1u);
    const QRectF shown = PdfPageGeometry::of(hinted.page(0)).toShown(userRect(marks.front().getKey("/Rect")));
    // The highlight must touch the hinted occurrence rather than any other "Total" on the page.
    EXPECT_TRUE(shown.intersects(second)) << shown.top();
    Loaded first(PdfService::markText(bytes, 0, "Total", "highlight"));
    const QRectF firstShown =
        PdfPageGeometry::of(first.page(0)).toShown(userRect(first.annotations(0, "/Highlight").front().getKey("/Rect")));
    // Without a hint the first "Total", on the first line, is marked, ending above y 64.
    EXPECT_LT(firstShown.bottom(), 64) << "without a hint, the first occurrence";
}

TEST(PdfServiceMark, PiecesOnTwoPagesAreMarkedEachOnItsOwnPage) {
    const QByteArray bytes = ts::makeHelveticaTextPdf({{"End of one"}, {"Start of two"}});
    // Each piece names its page and its text, with an empty third member, and one kind applies to
    // all of them.
    Loaded doc(PdfService::markPieces(bytes, {MarkPiece{0, "of one", {}}, MarkPiece{1, "Start", {}}}, "underline"));
    EXPECT_EQ(doc.annotations(0, "/Underline").size(), 1u);
    // Each page gets exactly one underline, for its own piece only.
    EXPECT_EQ(doc.annotations(1, "/Underline").size(), 1u);
}

TEST(PdfServiceMark, BlankOrMissingTextFails) {
    const QByteArray bytes = ts::makeHelveticaTextPdf({{"Some text"}, {"More"}});
    // A selection of only spaces, a line break and a tab is refused as empty.
    EXPECT_EQ(failureOf([&] { PdfService::markText(bytes, 0, " \n\t ", "highlight"); }),
              "Select some text in the document first.");
    // Text present on the first page is not looked for elsewhere; the message names page index 1
    // as page 2.
    EXPECT_EQ(failureOf([&] { PdfService::markText(bytes, 1, "Some text", "highlight"); }),
              "The selected text was not found on page 2.");
}

// --- Removing annotations -------------------------------------------------------------

TEST(PdfServiceClearAnnotations, RemovesNotesAndMarkupAndCountsAgreeWithInspect) {
    // The note goes on the second page and the highlight on the first, so clearing must reach
    // every page.
    QByteArray bytes = PdfService::addNote(ts::makeHelveticaTextPdf({{"Some text"}, {"More"}}), 1, {10, 10}, "n");
    bytes = PdfService::markText(bytes, 0, "Some", "highlight");
    EXPECT_EQ(PdfService::inspect(bytes).annotationCount, 3) << "the note, its popup and the highlight";
    const QByteArray cleared = PdfService::clearAnnotations(bytes);
    EXPECT_EQ(PdfService::inspect(cleared).annotationCount, 0);
    EXPECT_EQ(ts::qpdfCheckProblems(cleared), QString());
    // Clearing a document that has none is refused rather than returning it unchanged.
    EXPECT_EQ(failureOf([&] { PdfService::clearAnnotations(cleared); }), "There are no annotations to remove.");
}

TEST(PdfServiceClearAnnotations, StampsArePageContentSoAPageWithOnlyStampsHasNothingToRemove) {
    // The default placement is used; the stamp is drawn into the page's content instead of being
    // added as an annotation.
    const QByteArray stamped =
        PdfService::stampPage(ts::makeNumberedPdf(1), 0, "FINAL", 27, 94, 32, StampGlyph::flag, {});
    EXPECT_EQ(PdfService::inspect(stamped).annotationCount, 0);
    EXPECT_EQ(failureOf([&] { PdfService::clearAnnotations(stamped); }), "There are no annotations to remove.");
}

TEST(PdfServiceClearAnnotations, FormFieldsStayFillable) {
    const QString path = QStringLiteral(VELLUMOR_CORPUS_DIR) + "/annotated/annotations-rotated-90.pdf";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "the PDF corpus is not present";
    const QByteArray bytes = file.readAll();
    const auto count = [](const QByteArray& pdf) {
        Loaded doc(pdf);
        // An ordered map so the result compares equal to an expected map whatever order pages list
        // their annotations in.
        std::map<std::string, int> bySubtype;
        for (int i = 0; i < int(QPDFPageDocumentHelper(*doc.qpdf).getAllPages().size()); ++i)
            for (QPDFObjectHandle a : doc.annotations(i)) ++bySubtype[a.getKey("/Subtype").getName()];
        return bySubtype;
    };
    const auto before = count(bytes);
    // at() throws if a subtype is absent, so these checks also require each kind to be present.
    ASSERT_EQ(before.at("/Widget"), 5);
    ASSERT_EQ(before.at("/Link"), 1);
    ASSERT_EQ(before.at("/FileAttachment"), 1);
    ASSERT_EQ(before.at("/FreeText"), 4);
    // 1 link + 1 file attachment + 4 free text = 6; the 5 widgets are not counted.
    EXPECT_EQ(PdfService::inspect(bytes).annotationCount, 6) << "counted without the widgets";

    const QByteArray cleared = PdfService::clearAnnotations(bytes);
    const auto after = count(cleared);
    // Everything but the widgets goes, and every widget stays.
    EXPECT_EQ(after, (std::map<std::string, int>{{"/Widget", 5}}));
    const QList<FormFieldInfo> fields = PdfService::describeFormFields(bytes);
    EXPECT_EQ(PdfService::describeFormFields(cleared), fields);
    // Still fillable: a text field takes a value.
    for (const FormFieldInfo& field : fields) {
        // Only the first writable text field is filled; the loop ends after it.
        if (field.kind != "text" || field.readOnly) continue;
        const QByteArray filled = PdfService::fillForm(cleared, {{field.name, "Filled"}}, {}, {}, false);
        bool found = false;
        for (const FormFieldInfo& f : PdfService::describeFormFields(filled))
            found = found || (f.name == field.name && f.value == "Filled");
        EXPECT_TRUE(found);
        break;
    }
}

TEST(PdfServiceClearAnnotations, AFormWithoutOtherAnnotationsHasNoneToRemove) {
    QFile file(QStringLiteral(VELLUMOR_CORPUS_DIR) + "/forms/field-types.pdf");
    if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "the PDF corpus is not present";
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(PdfService::inspect(bytes).annotationCount, 0);
    // With only widgets on its pages the form has nothing to clear, matching the zero from
    // inspect.
    EXPECT_EQ(failureOf([&] { PdfService::clearAnnotations(bytes); }), "There are no annotations to remove.");
}
