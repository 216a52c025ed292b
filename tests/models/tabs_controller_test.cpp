/*
 * Tests for DocumentTab's per-tab state and for TabsController, which keeps an ordered list of
 * tabs with one of them active. The controller always keeps at least one tab: closing the last
 * creates a fresh one with a new id. It emits changed only when the list or the active tab really
 * changes, and it disposes the tabs it closes. The ThreeTabs fixture gives three loaded tabs so
 * that stepping, moving and closing can be checked by their labels.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "models/tabs_controller.h"

using vellumor::DocumentTab;
using vellumor::TabsController;

namespace {

void load(DocumentTab& tab, const QString& name) {
    // Every tab gets the same bytes, and only the name and path under /docs differ. A loaded tab
    // therefore has a document and labels by file name.
    tab.doc->open(QByteArray("%PDF"), name, "/docs/" + name);
}

// Three tabs holding documents a, b, c; the first is active.
struct ThreeTabs : ::testing::Test {
    TabsController tabs;
    void SetUp() override {
        // The controller starts with one tab, so the first document goes into that tab.
        // Re-activating index 0 afterwards fixes the fixture's starting point whichever tab open()
        // left active.
        load(*tabs.active(), "a.pdf");
        load(*tabs.open(), "b.pdf");
        load(*tabs.open(), "c.pdf");
        tabs.activateIndex(0);
    }
    QString names() {
        QStringList out;
        // Joining the labels with commas turns the tab order into one string that a single
        // comparison can check.
        for (const auto& tab : tabs.tabs()) out << tab->label();
        return out.join(',');
    }
};

}  // namespace

TEST(DocumentTab, LabelsAndInitialState) {
    DocumentTab tab(4);
    EXPECT_EQ(tab.label(), "Untitled");
    EXPECT_FALSE(tab.hasDocument());
    EXPECT_EQ(tab.busyMessage, "Working...");
    EXPECT_EQ(tab.placementWidthRatio, 0.4);
    EXPECT_EQ(tab.placementRotation, -8.0);
    EXPECT_EQ(tab.mode, vellumor::PlacementMode::none);

    struct Case { QString name; QString shortLabel; };
    // shortLabel strips one .pdf suffix, in any letter case ("Report.PDF" becomes Report,
    // "a.pdf.pdf" becomes a.pdf) and keeps other extensions. An empty name gives Untitled, but
    // ".pdf" alone leaves an empty string.
    for (const Case& c : {Case{"Report.PDF", "Report"}, Case{"a.pdf.pdf", "a.pdf"}, Case{"notes.txt", "notes.txt"},
                          Case{"", "Untitled"}, Case{".pdf", ""}}) {
        tab.doc->open(QByteArray("%PDF"), c.name, std::nullopt);
        EXPECT_EQ(tab.shortLabel(), c.shortLabel) << c.name.toStdString();
    }
}

TEST(DocumentTab, ClearSearchChatAndDispose) {
    DocumentTab tab(1);
    int viewerCleared = 0;
    tab.clearViewerSearch = [&] { ++viewerCleared; };
    tab.searchQuery = "invoice";
    // Each chat entry pairs a flag with text; all the test needs is a non-empty list to clear.
    tab.chatMessages = {{true, "Q"}, {false, "A"}};
    tab.chatStatus = "Reading";
    tab.chatError = "Failed";
    tab.chatContextRevision = 3;

    tab.clearSearch();
    EXPECT_EQ(viewerCleared, 1);
    EXPECT_TRUE(tab.searchQuery.isEmpty());
    EXPECT_FALSE(tab.searchResult);

    tab.clearChat();
    EXPECT_TRUE(tab.chatMessages.isEmpty());
    EXPECT_FALSE(tab.chatStatus);
    EXPECT_FALSE(tab.chatError);
    // clearChat resets messages, status and error, but keeps chatContextRevision.
    EXPECT_EQ(tab.chatContextRevision, 3);

    tab.doc->open(QByteArray("%PDF"), QString("a.pdf"), std::nullopt);
    // A null viewer with a counting deleter shows when dispose releases the last reference, with
    // no real viewer controller needed.
    tab.viewer = std::shared_ptr<vellumor::PdfViewerController>(
        static_cast<vellumor::PdfViewerController*>(nullptr), [&](vellumor::PdfViewerController*) { ++viewerCleared; });
    tab.dispose();
    // dispose clears the search once, bringing the count to 2, and then releases the viewer,
    // bringing it to 3.
    EXPECT_EQ(viewerCleared, 3) << "search cleared, then the viewer controller released";
    EXPECT_TRUE(tab.isDisposed());
    EXPECT_FALSE(tab.viewer);
    EXPECT_FALSE(tab.doc->bytes()) << "the history is released";
    // After dispose the history is gone and later commits are ignored, so the late commit leaves
    // bytes() empty.
    tab.doc->commit(QByteArray("%PDF late"), "Late");
    EXPECT_FALSE(tab.doc->bytes()) << "a disposed document takes no commits";
}

TEST(TabsController, ActiveAlwaysExistsAndIdsAreNeverReused) {
    TabsController tabs;
    std::vector<int> created;
    int parts = 0;
    // The callback runs for every tab the controller creates, the initial one included, so ids 1
    // and 2 both show up.
    tabs.onTabCreated = [&](DocumentTab& tab) { created.push_back(tab.id); };
    QSignalSpy spy(&tabs, &TabsController::changed);
    const auto first = tabs.active();
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(tabs.count(), 1);
    EXPECT_EQ(spy.count(), 0);
    // Closing the only tab disposes it and puts a new tab with id 2 in its place, so ids only
    // increase. This emits one changed signal.
    tabs.close(first.get());
    EXPECT_TRUE(first->isDisposed());
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs.active()->id, 2);
    EXPECT_EQ(created, (std::vector<int>{1, 2}));
    EXPECT_EQ(spy.count(), 1);
    // A tab no longer in the list is ignored, with no signal.
    tabs.close(first.get());  // not in the list any more
    EXPECT_EQ(spy.count(), 1);

    // A callback given to the constructor also reaches the first tab, so that tab's clearSearch
    // calls the hook it installed.
    TabsController withParts([&](DocumentTab& tab) { tab.clearViewerSearch = [&] { ++parts; }; });
    withParts.active()->clearSearch();
    EXPECT_EQ(parts, 1);
}

TEST(TabsController, OpenForFileReusesOnlyALoneEmptyTab) {
    TabsController tabs;
    const auto empty = tabs.active();
    EXPECT_TRUE(tabs.isSingleEmpty());
    // A lone tab with no document is handed back for the file instead of opening another.
    EXPECT_EQ(tabs.openForFile(), empty);
    // While a load into the empty tab runs, it is not free for another file.
    empty->busy = true;
    // A busy empty tab is not reused, so a second tab is opened. It is closed again to restore the
    // single-tab case.
    const auto whileLoading = tabs.openForFile();
    EXPECT_NE(whileLoading, empty);
    tabs.close(whileLoading.get());
    empty->busy = false;
    tabs.activate(empty.get());
    load(*empty, "a.pdf");
    // Once the lone tab holds a document, openForFile appends a new tab and makes it active.
    const auto second = tabs.openForFile();
    EXPECT_NE(second, empty);
    EXPECT_EQ(tabs.active(), second);
    // isSingleEmpty needs exactly one tab, so an empty active tab beside another tab does not
    // count.
    EXPECT_FALSE(tabs.isSingleEmpty()) << "two tabs, the active one empty";
    const auto third = tabs.openForFile();
    EXPECT_NE(third, second);
    EXPECT_EQ(tabs.count(), 3);
    EXPECT_EQ(tabs.activeIndex(), 2);
}

TEST_F(ThreeTabs, StepWrapsBothWays) {
    QSignalSpy spy(&tabs, &TabsController::changed);
    // From index 0, a step of -1 wraps to 2. Later, a step of 7 from 0 lands on 7 mod 3, which is
    // 1. Each step emits changed.
    tabs.step(-1);
    EXPECT_EQ(tabs.activeIndex(), 2);
    tabs.step(1);
    EXPECT_EQ(tabs.activeIndex(), 0);
    tabs.step(7);
    EXPECT_EQ(tabs.activeIndex(), 1);
    EXPECT_EQ(spy.count(), 3);
    tabs.activateIndex(1);
    tabs.activateIndex(3);
    EXPECT_EQ(spy.count(), 3) << "already active / out of range";
    tabs.activate(tabs.tabs().at(2).get());
    EXPECT_EQ(tabs.activeIndex(), 2);
}

TEST_F(ThreeTabs, MoveKeepsTheActiveTab) {
    // Moving the active tab from 0 to 2 keeps it active at its new index.
    tabs.move(0, 2);
    EXPECT_EQ(names(), "b.pdf,c.pdf,a.pdf");
    EXPECT_EQ(tabs.activeIndex(), 2);
    // The target 99 is clamped to the last index 2, where the tab already is, so the order is
    // unchanged.
    tabs.move(2, 99);  // clamped to the end
    EXPECT_EQ(names(), "b.pdf,c.pdf,a.pdf");
    tabs.move(1, 0);
    EXPECT_EQ(names(), "c.pdf,b.pdf,a.pdf");
    EXPECT_EQ(tabs.active()->label(), "a.pdf");
    QSignalSpy spy(&tabs, &TabsController::changed);
    // A source index out of range and a move onto the same index both do nothing and emit nothing.
    tabs.move(3, 0);
    tabs.move(1, 1);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(ThreeTabs, CloseKeepsTheSameTabActive) {
    tabs.activateIndex(2);
    // Closing a tab before the active one shifts the active index down from 2 to 1 but keeps c.pdf
    // active.
    tabs.close(tabs.tabs().at(0).get());
    EXPECT_EQ(tabs.active()->label(), "c.pdf");
    EXPECT_EQ(tabs.activeIndex(), 1);
    tabs.close(tabs.active().get());  // the active last tab: the new last becomes active
    EXPECT_EQ(tabs.active()->label(), "b.pdf");
    tabs.open();
    tabs.activateIndex(0);
    // Closing a tab after the active one leaves the active index at 0.
    tabs.close(tabs.tabs().at(1).get());
    EXPECT_EQ(tabs.activeIndex(), 0);
    EXPECT_EQ(tabs.active()->label(), "b.pdf");
}

TEST_F(ThreeTabs, DirtyListsTabsWithUnsavedEditsAndDisposeDisposesAll) {
    // dirty lists tabs in tab order, not in the order they were edited.
    tabs.tabs().at(2)->doc->commit(QByteArray("%PDF 2"), "Rotate");
    tabs.tabs().at(0)->doc->commit(QByteArray("%PDF 2"), "Rotate");
    const auto dirty = tabs.dirty();
    ASSERT_EQ(dirty.size(), 2);
    EXPECT_EQ(dirty.at(0)->label(), "a.pdf");
    EXPECT_EQ(dirty.at(1)->label(), "c.pdf");

    const auto all = tabs.tabs();
    // Unlike closing the last tab, dispose leaves the list empty with no replacement, and disposes
    // every tab it held.
    tabs.dispose();
    EXPECT_EQ(tabs.count(), 0);
    for (const auto& tab : all) EXPECT_TRUE(tab->isDisposed());
}
