/*
 * Exercises ThumbnailService, which turns PDF bytes into PNG page previews using the poppler tool
 * that NativePdfService finds. A full render() writes every page into a new folder, and that
 * folder becomes currentFolder(). When a newer render starts, any older render still running
 * returns nothing, reports no failure and removes its own folder. renderPage() puts one page into
 * an extra folder, which the next full render clears. dispose(), or dropping the last owner of the
 * service, discards any pending results and removes every preview folder.
 */
#include "services/thumbnail_service.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/native_pdf_service.h"
#include "support/await.h"
#include "support/private_temp_folder.h"
#include "support/pdf_factory.h"

using testing_support::await;
using testing_support::failureOf;
using vellumor::NativePdfService;
using vellumor::PageThumbnail;
using vellumor::ThumbnailService;

namespace {

// Each test gets its own system temporary folder, so the preview folders in
// it are exactly the ones this test's services made.
class ThumbnailServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_temp.isValid());
        // Restores the default search for the poppler tool, so the override made by the last test
        // cannot leak into others in either direction.
        NativePdfService::setSearchPlacesForTesting(std::nullopt);
    }
    void TearDown() override { NativePdfService::setSearchPlacesForTesting(std::nullopt); }

    // Full paths of the preview folders present now.
    QSet<QString> previewFolders() const {
        QSet<QString> folders;
        const QDir dir(_temp.path());
        // The pattern matches both the vellumor_thumbs_ folders of full renders and the
        // vellumor_thumb1_ folders of single pages.
        for (const QString& name : dir.entryList({"vellumor_thumb*"}, QDir::Dirs | QDir::NoDotAndDotDot))
            folders.insert(dir.filePath(name));
        return folders;
    }

    testing_support::PrivateTempFolder _temp;
};

// Enough pages that its render is still running when a one-page render ends.
const QByteArray& longDocument() {
    // Built once on first use and shared by every test that needs a render slow enough to be
    // overtaken.
    static const QByteArray bytes = testing_support::makeNumberedPdf(40);
    return bytes;
}

// The pixel size of a PNG file, or an invalid size when the file is not one.
QSize pngSize(const QString& path) {
    QImageReader reader(path);
    // An invalid size makes the EXPECT_NEAR checks fail when the file is not a PNG.
    if (reader.format() != "png") return {};
    return reader.size();
}

TEST_F(ThumbnailServiceTest, RendersEveryPageAsASmallPictureInItsOwnFolder) {
    ThumbnailService service;
    const QList<PageThumbnail> thumbnails = await(service.render(testing_support::makeNumberedPdf(3)));

    ASSERT_EQ(thumbnails.size(), 3);
    ASSERT_TRUE(service.currentFolder().has_value());
    // Exactly one preview folder exists, and it is the service's current one.
    EXPECT_EQ(previewFolders(), QSet<QString>{*service.currentFolder()});
    EXPECT_TRUE(QFileInfo(*service.currentFolder()).fileName().startsWith("vellumor_thumbs_"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(thumbnails.at(i).pageIndex, i);
        EXPECT_EQ(QFileInfo(thumbnails.at(i).file).absolutePath(), *service.currentFolder());
        // A4 at 40 dpi: 595 × 842 points make about 331 × 468 pixels.
        const QSize size = pngSize(thumbnails.at(i).file);
        // 595 × 40 / 72 ≈ 330.6 and 842 × 40 / 72 ≈ 467.8; the tolerance of 2 absorbs either
        // rounding.
        EXPECT_NEAR(size.width(), 331, 2) << thumbnails.at(i).file.toStdString();
        EXPECT_NEAR(size.height(), 468, 2) << thumbnails.at(i).file.toStdString();
    }
    // The first render on a new service is generation 1.
    EXPECT_EQ(service.generation(), 1);
}

TEST_F(ThumbnailServiceTest, AnOvertakenRenderReturnsNothingAndRemovesItsFolder) {
    ThumbnailService service;
    const QByteArray small = testing_support::makeNumberedPdf(1);
    auto first = service.render(longDocument());
    auto second = service.render(small);

    // The newer render is awaited first; the older, longer one must still be running when it ends.
    const QList<PageThumbnail> latest = await(std::move(second));
    ASSERT_EQ(latest.size(), 1);
    ASSERT_FALSE(first.isReady()) << "the long render must finish last for this test to mean anything";
    EXPECT_TRUE(await(std::move(first)).isEmpty());

    // Only the latest pictures remain, untouched by the older render's end.
    EXPECT_EQ(previewFolders(), QSet<QString>{*service.currentFolder()});
    for (const PageThumbnail& thumbnail : latest) EXPECT_TRUE(QFileInfo::exists(thumbnail.file));
}

TEST_F(ThumbnailServiceTest, AnOvertakenRenderThatFailsReportsNothing) {
    // Its failure would otherwise hide the newer pictures behind an error.
    ThumbnailService service;
    auto broken = service.render(QByteArray("%PDF-1.4 not really a document"));
    auto good = service.render(testing_support::makeNumberedPdf(1));
    EXPECT_EQ(await(std::move(good)).size(), 1);
    // The broken render was overtaken, so it is expected to end without any failure at all.
    EXPECT_EQ(failureOf(std::move(broken)), "(no failure)");
    EXPECT_EQ(previewFolders(), QSet<QString>{*service.currentFolder()});
}

TEST_F(ThumbnailServiceTest, AFailedRenderPassesItsFailureOnAndRemovesItsFolder) {
    ThumbnailService service;
    const QByteArray pdf = testing_support::makeNumberedPdf(2);
    ASSERT_EQ(await(service.render(pdf)).size(), 2);
    const QString kept = *service.currentFolder();

    // A failure text starting with the tool's name reaches the caller. The failed render's own
    // folder is removed, and the previous current folder survives.
    EXPECT_TRUE(failureOf(service.render(QByteArray("not a pdf"))).startsWith("pdftoppm failed"));
    // The pictures of the last good render stay.
    EXPECT_EQ(service.currentFolder(), kept);
    EXPECT_EQ(previewFolders(), QSet<QString>{kept});
}

TEST_F(ThumbnailServiceTest, ASinglePageGetsAnExtraFolderUntilTheNextFullRender) {
    ThumbnailService service;
    const QByteArray pdf = testing_support::makeNumberedPdf(3);
    ASSERT_EQ(await(service.render(pdf)).size(), 3);
    const QString firstFolder = *service.currentFolder();

    // Page 1 of three, rendered at 36 dpi instead of 40; 595 × 36 / 72 = 297.5 and 842 × 36 / 72 =
    // 421.
    const std::optional<PageThumbnail> page = await(service.renderPage(pdf, 1));
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->pageIndex, 1);
    // A4 at 36 dpi: about 298 × 421 pixels.
    const QSize size = pngSize(page->file);
    EXPECT_NEAR(size.width(), 298, 2);
    EXPECT_NEAR(size.height(), 421, 2);
    ASSERT_EQ(service.extraFolders().size(), 1);
    EXPECT_TRUE(QFileInfo(service.extraFolders().first()).fileName().startsWith("vellumor_thumb1_"));
    EXPECT_EQ(QFileInfo(page->file).absolutePath(), service.extraFolders().first());
    EXPECT_EQ(previewFolders(), (QSet<QString>{firstFolder, service.extraFolders().first()}));

    // The next full render makes a new current folder and removes both the old one and the extra
    // page folder.
    ASSERT_EQ(await(service.render(pdf)).size(), 3);
    EXPECT_TRUE(service.extraFolders().isEmpty());
    EXPECT_NE(service.currentFolder(), firstFolder);
    EXPECT_EQ(previewFolders(), QSet<QString>{*service.currentFolder()});
}

TEST_F(ThumbnailServiceTest, ASinglePageRenderStartedBeforeAFullRenderCountsForNothing) {
    ThumbnailService service;
    const QByteArray pdf = testing_support::makeNumberedPdf(3);
    auto page = service.renderPage(pdf, 0);
    auto full = service.render(pdf);
    // The page render began before the full render, so it yields nothing and its extra folder is
    // not kept.
    EXPECT_EQ(await(std::move(page)), std::nullopt);
    EXPECT_EQ(await(std::move(full)).size(), 3);
    EXPECT_TRUE(service.extraFolders().isEmpty());
    EXPECT_EQ(previewFolders(), QSet<QString>{*service.currentFolder()});
}

TEST_F(ThumbnailServiceTest, SinglePagesThatCannotBeRenderedGiveNothingAndLeaveNoFolder) {
    ThumbnailService service;
    const QByteArray pdf = testing_support::makeNumberedPdf(3);
    // Pages of a three-page document are 0 to 2, so -1 and 3 are both out of range.
    for (int index : {-1, 3}) {
        EXPECT_EQ(await(service.renderPage(pdf, index)), std::nullopt) << index;
    }
    EXPECT_EQ(await(service.renderPage(QByteArray("not a pdf"), 0)), std::nullopt);
    EXPECT_TRUE(service.extraFolders().isEmpty());
    EXPECT_TRUE(previewFolders().isEmpty());
}

TEST_F(ThumbnailServiceTest, DisposingWhileRenderingDiscardsTheResultAndRemovesEveryFolder) {
    ThumbnailService service;
    const QByteArray pdf = testing_support::makeNumberedPdf(2);
    ASSERT_EQ(await(service.render(pdf)).size(), 2);
    ASSERT_TRUE(await(service.renderPage(pdf, 0)).has_value());
    // One current folder and one extra folder exist before dispose.
    ASSERT_EQ(previewFolders().size(), 2);

    auto running = service.render(longDocument());
    // dispose() is called while the long render is still running; its result is then discarded and
    // every folder removed.
    service.dispose();
    EXPECT_TRUE(await(std::move(running)).isEmpty());
    EXPECT_EQ(service.currentFolder(), std::nullopt);
    EXPECT_TRUE(service.extraFolders().isEmpty());
    EXPECT_TRUE(previewFolders().isEmpty());
}

TEST_F(ThumbnailServiceTest, RendersOutliveTheirServiceAndLeaveNoFolder) {
    // As when a tab closes mid-render: the service goes, the renders run on.
    auto service = std::make_shared<ThumbnailService>();
    const QByteArray pdf = testing_support::makeNumberedPdf(2);
    auto full = service->render(longDocument());
    auto page = service->renderPage(pdf, 1);
    // The only owner is dropped while both renders are pending; they must still complete, empty,
    // and clean up their folders.
    service.reset();
    EXPECT_TRUE(await(std::move(full)).isEmpty());
    EXPECT_EQ(await(std::move(page)), std::nullopt);
    EXPECT_TRUE(previewFolders().isEmpty());
}

TEST_F(ThumbnailServiceTest, WithoutPopplerRenderExplainsAndRenderPageGivesNothing) {
    // No place to look for poppler, so the tool cannot be found.
    NativePdfService::setSearchPlacesForTesting(NativePdfService::SearchPlaces{std::nullopt, QString()});
    ThumbnailService service;
    const QByteArray pdf = testing_support::makeNumberedPdf(1);
    // A full render fails with install advice, while renderPage quietly returns nothing, and
    // neither leaves a folder.
    EXPECT_EQ(failureOf(service.render(pdf)),
              "Page previews need poppler. Install poppler-utils, for example with: sudo apt install "
              "poppler-utils");
    EXPECT_EQ(await(service.renderPage(pdf, 0)), std::nullopt);
    EXPECT_TRUE(previewFolders().isEmpty());
}

}  // namespace
