// Reading documents: inspect, password detection, text, selection rectangles,
// and the shared routines behind them.
#include <gtest/gtest.h>

#include "pdf/pdf_canvas.h"
#include "pdf/text_layer.h"
#include "services/pdf_service.h"
#include "support/pdf_factory.h"

using vellumor::PageRect;
using vellumor::PdfService;
using vellumor::UserError;
using vellumor::pdf::TextGlyph;
using vellumor::pdf::TextLine;
using vellumor::pdf::TextWord;
namespace ts = testing_support;

TEST(PdfServiceRead, InspectReportsSizesRotationsAndAnnotations) {
    // Three pages with different boxes; later the rotations are set to 0, 180 and 270 and the
    // annotation counts to 2, 0 and 3, which total 5.
    QByteArray bytes = ts::makePdf({ts::PdfPageSpec{{595, 842}, {}}, ts::PdfPageSpec{{842, 595}, {}},
                                    ts::PdfPageSpec{{612, 792}, {}}});
    bytes = ts::withAnnotations(ts::withRotations(bytes, {0, 180, 270}), {2, 0, 3});
    const vellumor::DocumentInfo info = PdfService::inspect(bytes);
    EXPECT_EQ(info.pageCount, 3);
    EXPECT_EQ(info.annotationCount, 5);
    // Sizes are those of the page box as it lies; the rotation says how it is shown.
    EXPECT_EQ(info.pages, (QList<vellumor::PageInfo>{{595, 842, 0}, {842, 595, 180}, {612, 792, 270}}));
}

TEST(PdfServiceRead, FailuresAndPasswordDetection) {
    const QByteArray plain = ts::makeNumberedPdf(2);
    // The user password is "secret1" and the owner password is "owner11".
    const QByteArray locked = ts::encrypted(plain, QStringLiteral("secret1"), QStringLiteral("owner11"));
    EXPECT_TRUE(PdfService::isPasswordProtected(locked));
    EXPECT_FALSE(PdfService::isPasswordProtected(plain));
    // Bytes that are not a PDF, and empty input, give false rather than an error.
    EXPECT_FALSE(PdfService::isPasswordProtected("not a pdf"));
    EXPECT_FALSE(PdfService::isPasswordProtected({}));
    // A document with only an owner password and an empty user password is not reported as
    // protected.
    EXPECT_FALSE(PdfService::isPasswordProtected(ts::encrypted(plain, QString(), QStringLiteral("owner11"))));
    // Empty, non-PDF and locked bytes must each throw a UserError. The sentence must end with a
    // full stop and must not mention qpdf in any letter case.
    for (const QByteArray& bad : {QByteArray(), QByteArray("not a pdf"), locked}) {
        try {
            PdfService::inspect(bad);
            ADD_FAILURE() << "inspect accepted " << bad.left(20).toStdString();
        } catch (const UserError& e) {
            EXPECT_TRUE(e.message().endsWith(QLatin1Char('.')));
            EXPECT_FALSE(e.message().contains(QStringLiteral("qpdf"), Qt::CaseInsensitive));
        }
    }
}

TEST(PdfServiceRead, ExtractTextCoversEveryPageInOrder) {
    // The engine breaks some of the factory's lines between glyph runs, so the
    // check ignores whitespace.
    const QString text = PdfService::_compact(PdfService::extractText(ts::makeNumberedPdf(3, 1)));
    // indexOf gives -1 when the text is absent, so the check that the first index is at least 0
    // and that each later index is strictly greater covers both presence and page order.
    const qsizetype one = text.indexOf(QStringLiteral("Page1"));
    const qsizetype two = text.indexOf(QStringLiteral("Page2"));
    const qsizetype three = text.indexOf(QStringLiteral("Page3"));
    EXPECT_GE(one, 0);
    EXPECT_GT(two, one);
    EXPECT_GT(three, two);
    EXPECT_TRUE(text.contains(QStringLiteral("Line1ofpage3:thequickbrownfox")));
    // A page holding only an image yields text that is empty once trimmed.
    EXPECT_TRUE(PdfService::extractText(PdfService::imageAsPage(
        QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="),
        QSizeF(100, 100))).trimmed().isEmpty());
}

TEST(PdfServiceRead, SelectionRectsAcrossTwoLinesAndFallbacks) {
    const QByteArray bytes = ts::makePdf(
        {ts::PdfPageSpec{{595, 842}, {QStringLiteral("first line says hello"), QStringLiteral("world is here")}}});
    // Text made only of whitespace gives no rectangles and no error.
    EXPECT_TRUE(PdfService::selectionRects(bytes, 0, QStringLiteral(" \n\t ")).isEmpty());
    // Bytes that are not a PDF still give an empty list when the text is blank, so blank text is
    // rejected before any parsing.
    EXPECT_TRUE(PdfService::selectionRects("not even a pdf", 0, QStringLiteral("  ")).isEmpty());  // never loaded
    // The search ignores case, and the newline in the search text spans the two lines. The result
    // is one rectangle per line touched, with the first line above the second.
    const QList<PageRect> two = PdfService::selectionRects(bytes, 0, QStringLiteral("Hello\nWorld"));
    ASSERT_EQ(two.size(), 2);
    EXPECT_LT(two.at(0).top, two.at(1).top);
    EXPECT_GT(two.at(0).left, two.at(1).left);  // "hello" ends the first line, "world" starts the second
    // Same answer as the glyph-by-glyph search over the page's lines.
    const QList<TextLine> lines = vellumor::pdf::TextLayer::lines(bytes, 0);
    // The lower-level search over the page's lines, with whitespace already removed, must give the
    // same left and right edges to within half a point.
    const QList<PageRect> byGlyphs = PdfService::_selectionRects(lines, QStringLiteral("HelloWorld"));
    ASSERT_EQ(byGlyphs.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(byGlyphs.at(i).left, two.at(i).left, 0.5);
        EXPECT_NEAR(byGlyphs.at(i).right, two.at(i).right, 0.5);
    }
    // Index 1 in a one-page document is refused and reported as "Page 2".
    try {
        PdfService::selectionRects(bytes, 1, QStringLiteral("hello"));
        ADD_FAILURE();
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Page 2 does not exist (the document has 1)."));
    }
}

TEST(PdfServiceRead, GlyphSearchOnMadeUpLines) {
    // Each made-up glyph is 5 wide and 10 tall, with its top-left corner at (x, y).
    auto glyph = [](const QString& t, double x, double y) { return TextGlyph{t, QRectF(x, y, 5, 10), -1}; };
    // Line 0: "ab cd", line 1: "ef" (with a two-character ligature glyph "ﬀ"-like "gh").
    TextLine line0{QStringLiteral("ab cd"), QRectF(0, 0, 40, 10),
                   {TextWord{QStringLiteral("ab"), {}, {glyph("A", 0, 0), glyph("b", 5, 0)}},
                    TextWord{QStringLiteral("cd"), {}, {glyph(" ", 10, 0), glyph("c", 15, 0), glyph("d", 20, 0)}}}};
    TextLine line1{QStringLiteral("ghe"), QRectF(0, 20, 30, 10),
                   {TextWord{QStringLiteral("ghe"), {}, {glyph("gh", 0, 20), glyph("e", 5, 20)}}}};
    const QList<TextLine> lines{line0, line1};
    const auto chars = PdfService::_charsOf(lines);
    ASSERT_EQ(chars.size(), 6);  // the space is skipped
    EXPECT_EQ(chars.at(0).text, QStringLiteral("a"));
    EXPECT_EQ(chars.at(4).line, 1);

    // "dg" overlaps the first character of the two-character glyph.
    const QList<PageRect> rects = PdfService::_selectionRects(lines, QStringLiteral("DG"));
    ASSERT_EQ(rects.size(), 2);
    EXPECT_EQ(rects.at(0), (PageRect{20, 0, 25, 10}));
    EXPECT_EQ(rects.at(1), (PageRect{0, 20, 5, 30}));
    // Neighbouring matches on one line merge into a single rectangle, from b's left edge at 5 to
    // d's right edge at 25, across the skipped space.
    const QList<PageRect> run = PdfService::_selectionRects(lines, QStringLiteral("bcd"));
    EXPECT_EQ(run, (QList<PageRect>{{5, 0, 25, 10}}));
    // Not found glyph by glyph: whole lines whose compact text contains it or is contained in it.
    EXPECT_EQ(PdfService::_selectionRects(lines, QStringLiteral("xxabcdxx")), (QList<PageRect>{{0, 0, 40, 10}}));
    EXPECT_EQ(PdfService::_wholeLineRects(lines, QStringLiteral("HE")), (QList<PageRect>{{0, 20, 30, 30}}));
    EXPECT_TRUE(PdfService::_selectionRects({}, QStringLiteral("a")).isEmpty());
}

TEST(PdfServiceRead, SharedTextRoutines) {
    EXPECT_EQ(PdfService::_compact(QStringLiteral(" a b\n\tc  ")), QStringLiteral("abc"));
    const QList<std::pair<QString, QString>> labels{
        {QStringLiteral("first_name"), QStringLiteral("First name")},
        {QStringLiteral("dateOfBirth"), QStringLiteral("Date Of Birth")},
        {QStringLiteral("address.line-2"), QStringLiteral("Address line 2")},
        {QStringLiteral("___"), QString()},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
        {QStringLiteral("éclair"), QStringLiteral("Éclair")},
    };
    // Underscores, dots, hyphens and camel-case humps become spaces, and only the first letter is
    // raised; inner capitals such as "Of" stay. Names made only of separators, or blank, give an
    // empty label.
    for (const auto& [name, label] : labels) EXPECT_EQ(PdfService::_humanise(name), label) << name.toStdString();

    // Fitting: the largest size, stepping by 1 from min(0.7 × base, 72), never below 6.
    EXPECT_EQ(PdfService::_fitFontSize(QStringLiteral("Hi"), 1000, 50), 35);
    EXPECT_EQ(PdfService::_fitFontSize(QStringLiteral("Hi"), 1000, 500), 72);
    EXPECT_EQ(PdfService::_fitFontSize(QString(300, QLatin1Char('W')), 100, 500), 6);
    // The fitted size is the largest whole size whose width is at most 200; one point more must
    // exceed it.
    const double fitted = PdfService::_fitFontSize(QStringLiteral("CONFIDENTIAL"), 200, 500);
    EXPECT_LE(vellumor::pdf::PdfCanvas::textWidth(QStringLiteral("CONFIDENTIAL"),
                                                 vellumor::pdf::StandardFont::helveticaBold, fitted), 200);
    EXPECT_GT(vellumor::pdf::PdfCanvas::textWidth(QStringLiteral("CONFIDENTIAL"),
                                                 vellumor::pdf::StandardFont::helveticaBold, fitted + 1), 200);
}
