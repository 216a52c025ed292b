// The page previews inside the running editor, as the user drives them: the
// machine's real poppler and the tab's own ThumbnailService render the
// pictures; tiles are Ctrl-clicked and the selection bar's buttons pressed
// with the mouse.
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "screens/editor_screen.h"
#include "screens/editor_shell.h"
#include "services/native_pdf_service.h"
#include "support/await.h"
#include "support/editor_fixture.h"
#include "support/private_temp_folder.h"
#include "support/pdf_factory.h"
#include "widgets/app_toast.h"
#include "widgets/document_search_bar.h"
#include "widgets/editor_commands.h"
#include "widgets/pdf_viewer/pdf_viewer_controller.h"
#include "widgets/thumbnails/page_thumbnails_panel.h"
#include "widgets/thumbnails/thumbnail_list_view.h"

using namespace vellumor;
using testing_support::await;

namespace {

// Compared with whole-label equality in labelShown, so it must match the panel's text exactly,
// including the line break.
const QString popplerMissing = QStringLiteral(
    "Page previews need poppler.\nInstall poppler-utils, for example with: sudo apt install poppler-utils");

// Lists each page's number taken from its "Page n" text, or "-" when a page has none. For example,
// five numbered pages with pages 3 to 5 deleted give ["1", "2"].
QStringList pageOrder(const QByteArray& bytes) {
    static const QRegularExpression number(QStringLiteral("Page (\\d+)"));
    QStringList order;
    for (const QString& text : testing_support::pageTexts(bytes)) {
        const QRegularExpressionMatch match = number.match(text);
        order << (match.hasMatch() ? match.captured(1) : QStringLiteral("-"));
    }
    return order;
}

// The previews come from the machine's real poppler, so every test in this fixture is skipped
// where poppler is not found.
class EditorThumbnailsTest : public testing_support::EditorFixture {
protected:
    testing_support::PrivateTempFolder temp;  // the system's temporary folder for the test's duration

    // Resets the search places to this machine's own lookup before asking whether poppler is
    // there. That way an override left by an earlier test cannot cause a skip or hide a missing
    // install. GTEST_SKIP in SetUp skips the test body.
    void SetUp() override {
        EditorFixture::SetUp();
        NativePdfService::setSearchPlacesForTesting(std::nullopt);
        if (!NativePdfService::isAvailable()) GTEST_SKIP() << "poppler is not installed";
        ASSERT_TRUE(temp.isValid());
        startEditor();
    }

    // Waits for the load to finish, then returns the editor's current tab. "/docs/" is only a
    // name, and no file is written there.
    EditorScreen::TabPtr open(int pages, const QString& name) {
        await(editor->_loadBytes(testing_support::makeNumberedPdf(pages), name, "/docs/" + name));
        return editor->_tab();
    }
    PageThumbnailsPanel* panel() { return editor->thumbnailsPanel(); }
    // Returns -1 when the panel or its list is missing, so a failure message can tell that case
    // apart from an empty list.
    int tileCount() {
        auto* list = panel() ? panel()->findChild<ThumbnailListView*>() : nullptr;
        return list ? list->count() : -1;
    }
    // The panel is on screen, shows `pages` tiles, and every tile has its picture on disk.
    bool waitForPictures(const EditorScreen::TabPtr& tab, int pages) {
        // All five conditions must hold together. The tab's picture count and the visible tile
        // count must both equal pages, and no render may still be loading. The 30 s limit allows
        // for poppler rendering the pages.
        const bool shown = QTest::qWaitFor([&] {
            return panel() && panel()->isVisible() && !tab->thumbnailsLoading && tab->thumbnails.size() == pages &&
                   tileCount() == pages;
        }, 30000);
        if (!shown) return false;
        // Only then is every tile's picture checked through the panel's own lookup.
        for (int i = 0; i < pages; ++i)
            if (!PageThumbnailsPanel::_imageFor(tab->thumbnails, i)) return false;
        return true;
    }
    // Scrolls tile `index` into view and clicks it with `modifiers` held.
    void clickTile(int index, Qt::KeyboardModifiers modifiers) {
        QWidget* area = panel()->tileArea();
        auto* list = panel()->findChild<ThumbnailListView*>();
        const QRect tile = panel()->tileRect(index);
        // An off-screen tile is first scrolled toward the top of the area, leaving an 8-pixel
        // margin. Its rectangle is then measured again, because scrolling moves it.
        if (!area->rect().contains(tile)) {
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + tile.top() - 8);
            QCoreApplication::processEvents();
        }
        const QRect visible = panel()->tileRect(index);
        ASSERT_TRUE(area->rect().intersects(visible)) << "tile " << index << " cannot be brought into view";
        QTest::mouseClick(area, Qt::LeftButton, modifiers, visible.center());
        QCoreApplication::processEvents();
    }
    // The visible button of the panel that a screen reader names `name`.
    QToolButton* button(const QString& name) {
        // Hidden buttons with the same accessible name are skipped, so a button that is no longer
        // shown counts as absent.
        for (QToolButton* b : panel()->findChildren<QToolButton*>())
            if (b->accessibleName() == name && b->isVisible()) return b;
        return nullptr;
    }
    bool labelShown(const QString& text) {
        for (QLabel* label : panel()->findChildren<QLabel*>())
            if (label->text() == text && label->isVisible()) return true;
        return false;
    }
    QStringList previewFolders() {
        // Two name patterns: one for whole-document render folders and one for single-page
        // renders.
        return temp.folders({QStringLiteral("vellumor_thumbs_*"), QStringLiteral("vellumor_thumb1_*")});
    }
};

}  // namespace

// Deleting pages 3 to 5 through the selection bar leaves pages 1 and 2. The selection is cleared,
// the bar is gone, and the viewer shows page 2. Exactly one preview folder is left: the newest
// render's.
TEST_F(EditorThumbnailsTest, DeletingASelectionFromTheBarLeavesTwoFreshTilesAndPageTwoShown) {
    auto tab = open(5, "five.pdf");
    ASSERT_TRUE(waitForPictures(tab, 5));
    EXPECT_TRUE(labelShown("5 pages"));

    // Tile indices are zero-based, so this selects pages 3, 4 and 5.
    for (int index : {2, 3, 4}) clickTile(index, Qt::ControlModifier);
    ASSERT_EQ(tab->pageSelection, (QSet<int>{2, 3, 4}));
    EXPECT_TRUE(labelShown("3 selected"));
    QToolButton* remove = button("Delete");
    ASSERT_NE(remove, nullptr) << "the selection bar shows Delete";
    ASSERT_TRUE(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);

    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->doc->pageCount() == 2 && !tab->busy; }, 20000));
    // Reads the committed bytes, so the order checked is what the document now holds, not what the
    // tiles show.
    EXPECT_EQ(pageOrder(*tab->doc->bytes()), (QStringList{"1", "2"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->viewer->pageNumber() == 2; }, 10000))
        << "shown: page " << tab->viewer->pageNumber();
    ASSERT_TRUE(waitForPictures(tab, 2)) << tab->thumbnails.size() << " pictures, " << tileCount() << " tiles";
    EXPECT_TRUE(tab->pageSelection.isEmpty());
    EXPECT_EQ(button("Delete"), nullptr) << "the selection bar is gone";
    EXPECT_TRUE(labelShown("2 pages"));
    EXPECT_EQ(previewFolders().size(), 1) << "only the newest render's folder remains: " << previewFolders().join(", ").toStdString();
}

// Selecting pages 1 and 3 and pressing Duplicate inserts each copy right after its source. Three
// pages become five, in the order 1, 1, 2, 3, 3.
TEST_F(EditorThumbnailsTest, DuplicatingTwoSelectedPagesPutsEachCopyAfterItsPage) {
    auto tab = open(3, "three.pdf");
    ASSERT_TRUE(waitForPictures(tab, 3));
    clickTile(0, Qt::ControlModifier);
    clickTile(2, Qt::ControlModifier);
    ASSERT_EQ(tab->pageSelection, (QSet<int>{0, 2}));
    QToolButton* duplicate = button("Duplicate");
    ASSERT_NE(duplicate, nullptr);
    QTest::mouseClick(duplicate, Qt::LeftButton);

    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->doc->pageCount() == 5 && !tab->busy; }, 20000));
    EXPECT_EQ(pageOrder(*tab->doc->bytes()), (QStringList{"1", "1", "2", "3", "3"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->viewer->pageNumber() == 2; }, 10000))
        << "shown: page " << tab->viewer->pageNumber();
    EXPECT_TRUE(waitForPictures(tab, 5));
    EXPECT_TRUE(tab->pageSelection.isEmpty());
}

// 300 pages keep the first render running while the tab closes. Its folder must still disappear
// once that render ends, and the editor is left with an empty tab.
TEST_F(EditorThumbnailsTest, ClosingATabWhileItsPreviewsRenderLeavesNoFolderBehind) {
    auto tab = open(300, "long.pdf");
    ASSERT_TRUE(tab->thumbnailsLoading) << "the render runs";
    ASSERT_FALSE(previewFolders().isEmpty()) << "the running render has its folder";
    await(editor->_closeTab(tab));
    ASSERT_TRUE(tab->isDisposed());
    // The running render's folder goes only when the render ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return previewFolders().isEmpty(); }, 60000)) << previewFolders().join(", ").toStdString();
    // A folder recreated by the render's follow-up work would show up in the check after this.
    testing_support::settleEvents();  // whatever the render's end set off has run
    EXPECT_TRUE(previewFolders().isEmpty()) << previewFolders().join(", ").toStdString();
    EXPECT_FALSE(editor->_tab()->hasDocument());
}

// With poppler unfindable, the panel shows the install hint and a Try again button. Retrying while
// poppler is still missing changes nothing. Retrying after the real lookup is restored renders the
// three pictures and removes both the hint and the button.
TEST_F(EditorThumbnailsTest, WithoutPopplerThePanelExplainsAndTryAgainBringsThePictures) {
    NativePdfService::setSearchPlacesForTesting(NativePdfService::SearchPlaces{std::nullopt, QString()});
    auto tab = open(3, "three.pdf");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel() && labelShown(popplerMissing); }, 10000));
    QToolButton* retry = button("Try again");
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(tab->thumbnails.isEmpty());

    // Still missing: the same explanation again, nothing else.
    QTest::mouseClick(retry, Qt::LeftButton);
    // Waits for the retry's attempt to end, then lets its follow-ups run before checking that only
    // the hint is shown.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !tab->thumbnailsLoading; }, 10000));
    testing_support::settleEvents();
    EXPECT_TRUE(labelShown(popplerMissing));
    EXPECT_TRUE(tab->thumbnails.isEmpty());

    NativePdfService::setSearchPlacesForTesting(std::nullopt);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitForPictures(tab, 3));
    EXPECT_FALSE(labelShown(popplerMissing));
    EXPECT_EQ(button("Try again"), nullptr);
}

// Toggled before opening, so the document loads into a hidden panel. That starts no render,
// creates no preview folder, and leaves the thumbnails slot hidden.
TEST_F(EditorThumbnailsTest, AHiddenPanelRendersNothingAndShowingItAgainRendersTheCurrentPages) {
    editor->_shell->run(EditorCommand::toggleThumbnails);
    auto tab = open(3, "three.pdf");
    EXPECT_FALSE(tab->thumbnailsLoading);
    testing_support::settleEvents();
    EXPECT_FALSE(tab->thumbnailsLoading);
    EXPECT_TRUE(tab->thumbnails.isEmpty());
    EXPECT_TRUE(previewFolders().isEmpty()) << "nothing was rendered";
    EXPECT_FALSE(editor->thumbnailsSlot()->isVisible());

    editor->_shell->run(EditorCommand::toggleThumbnails);
    ASSERT_TRUE(waitForPictures(tab, 3));

    // Pages deleted while the panel is hidden: showing it again shows the pages there are now.
    editor->_shell->run(EditorCommand::toggleThumbnails);
    // Deletes the current page while the panel is hidden, so showing the panel again must render
    // the two remaining pages, not the three that were last seen.
    editor->_shell->run(EditorCommand::deleteCurrentPage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->doc->pageCount() == 2 && !tab->busy; }, 20000));
    testing_support::settleEvents();  // the edit's follow-ups (a hidden panel starts no render)
    EXPECT_FALSE(tab->thumbnailsLoading);
    editor->_shell->run(EditorCommand::toggleThumbnails);
    EXPECT_TRUE(waitForPictures(tab, 2)) << tab->thumbnails.size() << " pictures, " << tileCount() << " tiles";
}

// 60 pages keep the opening render running through the hide, the delete and the show. The tiles
// must still end up matching the 59 pages that remain.
TEST_F(EditorThumbnailsTest, ARenderThatFinishesAfterAHiddenEditIsFollowedByOneOfTheCurrentPages) {
    auto tab = open(60, "long.pdf");
    ASSERT_TRUE(tab->thumbnailsLoading) << "the render of the opened version runs";
    editor->_shell->run(EditorCommand::toggleThumbnails);
    editor->_shell->run(EditorCommand::deleteCurrentPage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->doc->pageCount() == 59 && !tab->busy; }, 20000));
    editor->_shell->run(EditorCommand::toggleThumbnails);
    // The first render may still be running now; whatever it brings, the pages shown end up current.
    EXPECT_TRUE(waitForPictures(tab, 59)) << tab->thumbnails.size() << " pictures, " << tileCount() << " tiles";
}

// The first page starts portrait, so its width-to-height ratio is below 1. A 90° turn must invert
// that ratio; for example, 0.707 becomes about 1.414. Only that page gets a new single-page
// picture, wider than it is tall, while the second page keeps its file.
TEST_F(EditorThumbnailsTest, RotatingOnePageTurnsItsTileAndRendersOnlyItsPicture) {
    auto tab = open(2, "two.pdf");
    ASSERT_TRUE(waitForPictures(tab, 2));
    const QString second = tab->thumbnails.at(1).file;
    const double upright = PageThumbnailsPanel::_aspectRatio(tab->info->pages, 0);
    ASSERT_LT(upright, 1.0);

    editor->_shell->run(EditorCommand::rotatePage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->info && tab->info->pages.at(0).rotation == 90; }, 20000));
    EXPECT_NEAR(PageThumbnailsPanel::_aspectRatio(tab->info->pages, 0), 1.0 / upright, 1e-6) << "the tile turns";
    // A single-page render's folder name marks the new picture, telling it apart from the first
    // whole-document render.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->thumbnails.at(0).file.contains("vellumor_thumb1_"); }, 20000));
    EXPECT_EQ(tab->thumbnails.at(1).file, second) << "the other page keeps its picture";
    const QImage picture(tab->thumbnails.at(0).file);
    EXPECT_GT(picture.width(), picture.height()) << "the new picture is turned too";
}
