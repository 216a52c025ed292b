// Page operations: the result is re-opened and checked as a user would, and
// every document written passes qpdf --check.
#include <QBuffer>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>

#include "services/pdf_service.h"
#include "support/pdf_factory.h"

using vellumor::DocumentInfo;
using vellumor::PdfService;
using vellumor::UserError;
namespace ts = testing_support;

namespace {

QString errorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const UserError& e) {
        return e.message();
    }
    return {};
}

// The first line of each page ("Page N").
QStringList pageNames(const QByteArray& pdf) {
    QStringList names;
    for (const QString& text : ts::pageTexts(pdf)) names << text.section(QLatin1Char('\n'), 0, 0).trimmed();
    return names;
}

QList<int> rotations(const DocumentInfo& info) {
    QList<int> out;
    for (const auto& page : info.pages) out << page.rotation;
    return out;
}

}  // namespace

// Page indexes passed in are zero-based, while messages count from one: index 7 in a seven-page
// document is reported as "Page 8", and index -1 as "Page 0".
TEST(PdfServicePages, RotateSteps) {
    const QByteArray bytes = ts::makeNumberedPdf(7);
    // Index 2 is listed twice but the page turns only once, so pages 2 and 5 end at 90 rather than
    // 180. The flag true turns the pages forward by 90.
    const QByteArray some = PdfService::rotatePages(bytes, {2, 2, 5}, true);
    EXPECT_EQ(rotations(PdfService::inspect(some)), (QList<int>{0, 0, 90, 0, 0, 90, 0}));
    EXPECT_EQ(ts::checkWithQpdf(some), QString());
    // Turning back from 0 wraps round to 270 rather than giving -90.
    const QByteArray back = PdfService::rotatePages(bytes, {0}, false);
    EXPECT_EQ(PdfService::inspect(back).pages.at(0).rotation, 270);
    // Sizes are those of the page box as it lies; the rotation says how it is shown.
    EXPECT_EQ(PdfService::inspect(back).pages.at(0).width, PdfService::inspect(bytes).pages.at(0).width);
    EXPECT_EQ(PdfService::inspect(back).pages.at(0).height, PdfService::inspect(bytes).pages.at(0).height);
    // withRotations sets pages 0 and 1 to 270 and 90. Turning all pages adds 90 to each, so 270
    // wraps to 0, 90 becomes 180, and the pages without a rotation go from 0 to 90.
    const QByteArray all = PdfService::rotateAllPages(ts::withRotations(bytes, {270, 90}));
    EXPECT_EQ(rotations(PdfService::inspect(all)), (QList<int>{0, 180, 90, 90, 90, 90, 90}));
    EXPECT_EQ(ts::checkWithQpdf(all), QString());
    // Only the last page turns, and the unchanged page names show the operation neither reorders
    // nor drops any page.
    const QByteArray one = PdfService::rotatePage(bytes, 6);
    EXPECT_EQ(PdfService::inspect(one).pages.at(6).rotation, 90);
    EXPECT_EQ(pageNames(one), pageNames(bytes));

    // An empty selection is refused rather than returning the document unchanged.
    EXPECT_EQ(errorOf([&] { PdfService::rotatePages(bytes, {}, true); }),
              QStringLiteral("Select at least one page to rotate."));
    EXPECT_EQ(errorOf([&] { PdfService::rotatePages(bytes, {1, 7}, true); }),
              QStringLiteral("Page 8 does not exist (the document has 7)."));
    EXPECT_EQ(errorOf([&] { PdfService::rotatePage(bytes, -1); }),
              QStringLiteral("Page 0 does not exist (the document has 7)."));
    // The step is 90 either way, modulo 360: forward from 270 gives 0, and backward from 0 gives
    // 270.
    EXPECT_EQ(PdfService::_nextRotation(270, true), 0);
    EXPECT_EQ(PdfService::_nextRotation(0, false), 270);
}

TEST(PdfServicePages, DeleteKeepsTheRestInOrder) {
    const QByteArray bytes = ts::makeNumberedPdf(3);
    // The duplicate index counts once, so only "Page 1" is removed and two pages remain.
    const QByteArray out = PdfService::deletePages(bytes, {0, 0});
    EXPECT_EQ(pageNames(out), (QStringList{QStringLiteral("Page 2"), QStringLiteral("Page 3")}));
    EXPECT_EQ(ts::checkWithQpdf(out), QString());
    // Selecting every page is refused whatever the order of the indexes, since the result would
    // have no page.
    EXPECT_EQ(errorOf([&] { PdfService::deletePages(bytes, {2, 1, 0}); }),
              QStringLiteral("A document must keep at least one page."));
    EXPECT_EQ(errorOf([&] { PdfService::deletePages(bytes, {7}); }),
              QStringLiteral("Page 8 does not exist (the document has 3)."));
    // Indexes given out of order remove pages 6, 2 and 4, and the remaining pages keep their
    // original order.
    const QByteArray odd = PdfService::deletePages(ts::makeNumberedPdf(6), {5, 1, 3});
    EXPECT_EQ(pageNames(odd),
              (QStringList{QStringLiteral("Page 1"), QStringLiteral("Page 3"), QStringLiteral("Page 5")}));
}

TEST(PdfServicePages, ExtractKeepsDocumentOrder) {
    const QByteArray bytes = ts::makeNumberedPdf(6);
    // The result follows document order rather than the order given, and the repeated index 4
    // yields one page: "Page 2", then "Page 5".
    const QByteArray out = PdfService::extractPages(bytes, {4, 1, 4});
    EXPECT_EQ(pageNames(out), (QStringList{QStringLiteral("Page 2"), QStringLiteral("Page 5")}));
    EXPECT_EQ(ts::checkWithQpdf(out), QString());
    EXPECT_EQ(errorOf([&] { PdfService::extractPages(bytes, {}); }),
              QStringLiteral("Select at least one page to extract."));
    // Index 6 is one past the last page of a six-page document.
    EXPECT_EQ(errorOf([&] { PdfService::extractPages(bytes, {6}); }),
              QStringLiteral("Page 7 does not exist (the document has 6)."));
}

TEST(PdfServicePages, BlankPageTakesTheSizeOfThePageItFollows) {
    // Page 3 is a 400 × 300 box shown turned by 90, and the other two pages are unturned.
    const QByteArray bytes = ts::withRotations(
        ts::makePdf({ts::PdfPageSpec{{595, 842}, {QStringLiteral("Page 1")}},
                     ts::PdfPageSpec{{842, 595}, {QStringLiteral("Page 2")}},
                     ts::PdfPageSpec{{400, 300}, {QStringLiteral("Page 3")}}}),
        {0, 0, 90});
    // The blank page goes after index 1, so it lands at index 2 and copies that page's 842 × 595
    // box with no rotation.
    const QByteArray afterLandscape = PdfService::insertBlankPage(bytes, 1);
    const DocumentInfo info = PdfService::inspect(afterLandscape);
    ASSERT_EQ(info.pageCount, 4);
    EXPECT_EQ(info.pages.at(2), (vellumor::PageInfo{842, 595, 0}));
    // The blank page has no text, so its first line is an empty string.
    EXPECT_EQ(pageNames(afterLandscape),
              (QStringList{QStringLiteral("Page 1"), QStringLiteral("Page 2"), QString(), QStringLiteral("Page 3")}));
    EXPECT_EQ(ts::checkWithQpdf(afterLandscape), QString());
    // After the last page, which is shown turned: the blank page looks the same way.
    const DocumentInfo appended = PdfService::inspect(PdfService::insertBlankPage(bytes, 2));
    ASSERT_EQ(appended.pageCount, 4);
    EXPECT_EQ(appended.pages.at(3), (vellumor::PageInfo{300, 400, 0}));
    // Index 3 is past the last page, so inserting after it is refused.
    EXPECT_EQ(errorOf([&] { PdfService::insertBlankPage(bytes, 3); }),
              QStringLiteral("Page 4 does not exist (the document has 3)."));
}

TEST(PdfServicePages, MergeKeepsEveryPageAsItWas) {
    const QByteArray first = ts::withRotations(
        ts::makePdf({ts::PdfPageSpec{{595, 842}, {QStringLiteral("Alpha one")}},
                     ts::PdfPageSpec{{595, 842}, {QStringLiteral("Alpha two")}}}),
        {0, 90});
    // The second document's media box starts at (200, -300) rather than at the origin.
    const QByteArray second = ts::withMediaBoxOrigin(
        ts::makePdf({ts::PdfPageSpec{{842, 595}, {QStringLiteral("Beta wide")}}}), QPointF(200, -300));
    // The first document is passed twice, so 2 + 1 + 2 gives five pages, and the repeat fills
    // indexes 3 and 4 with its rotation intact.
    const QByteArray merged = PdfService::mergeBytes({first, second, first});
    EXPECT_EQ(ts::checkWithQpdf(merged), QString());
    const DocumentInfo info = PdfService::inspect(merged);
    ASSERT_EQ(info.pageCount, 5);
    EXPECT_EQ(info.pages.at(0), (vellumor::PageInfo{595, 842, 0}));
    EXPECT_EQ(info.pages.at(1), (vellumor::PageInfo{595, 842, 90}));  // the page itself, still turned
    EXPECT_EQ(info.pages.at(2), (vellumor::PageInfo{842, 595, 0}));
    EXPECT_EQ(info.pages.at(4), (vellumor::PageInfo{595, 842, 90}));
    const QStringList texts = ts::pageTexts(merged);
    ASSERT_EQ(texts.size(), 5);
    EXPECT_TRUE(texts.at(0).contains(QStringLiteral("Alpha one")));
    // Shown turned: the engine reads the turned text glyph by glyph.
    EXPECT_TRUE(PdfService::_compact(texts.at(1)).contains(QStringLiteral("Alphatwo")));
    EXPECT_TRUE(texts.at(2).contains(QStringLiteral("Beta wide")));
    EXPECT_TRUE(PdfService::_compact(texts.at(4)).contains(QStringLiteral("Alphatwo")));
    // The text stays where it was on the page.
    const auto rects = PdfService::selectionRects(merged, 2, QStringLiteral("Beta wide"));
    const auto original = PdfService::selectionRects(second, 0, QStringLiteral("Beta wide"));
    ASSERT_EQ(rects.size(), 1);
    ASSERT_EQ(original.size(), 1);
    EXPECT_NEAR(rects.at(0).left, original.at(0).left, 1);
    EXPECT_NEAR(rects.at(0).top, original.at(0).top, 1);
}

TEST(PdfServicePages, ImageAsPageFillsThePage) {
    // A 40 × 20 image placed on an 800 × 400 page must give exactly that page size, with no
    // rotation and no text.
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray page = PdfService::imageAsPage(png, QSizeF(800, 400));
    EXPECT_EQ(ts::checkWithQpdf(page), QString());
    const DocumentInfo info = PdfService::inspect(page);
    ASSERT_EQ(info.pageCount, 1);
    EXPECT_EQ(info.pages.at(0), (vellumor::PageInfo{800, 400, 0}));
    EXPECT_EQ(ts::pageTexts(page).value(0).trimmed(), QString());
    // Bytes that do not decode as an image raise a UserError with a fixed sentence.
    EXPECT_EQ(errorOf([&] { PdfService::imageAsPage("not an image", QSizeF(100, 100)); }),
              QStringLiteral("The image could not be read."));
}

TEST(PdfServicePages, InputBytesAreNeverChanged) {
    const QByteArray bytes = ts::makeNumberedPdf(4);
    // Built from the raw data, so the copy has its own storage, and any in-place change to the
    // shared bytes would show up in the comparison below.
    const QByteArray copy(bytes.constData(), bytes.size());
    // The results are discarded; the only requirement is that each call leaves the input bytes
    // equal to the copy.
    PdfService::rotateAllPages(bytes);
    PdfService::deletePages(bytes, {1});
    PdfService::extractPages(bytes, {2});
    PdfService::insertBlankPage(bytes, 0);
    PdfService::mergeBytes({bytes, bytes});
    PdfService::compress(bytes);
    EXPECT_EQ(bytes, copy);
}
