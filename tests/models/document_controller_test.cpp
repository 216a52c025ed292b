/*
 * Tests for DocumentController's linear version history. open resets the history to one version
 * that is also the saved one. commit appends a version and drops any redo tail, while undo, redo
 * and jumpToVersion only move a cursor; dirty compares that cursor with the saved index. The
 * history is capped both by a version count and by a byte budget, trimming the oldest versions
 * first and letting the saved index fall off. Small tagged documents make versions easy to tell
 * apart, and large untouched buffers reach the byte budget cheaply.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "models/document_controller.h"

using vellumor::DocumentController;

namespace {

// The tag byte makes every version's bytes distinct, so comparing bytes() with doc('a') shows
// which version is current.
QByteArray doc(char tag) { return QByteArray("%PDF-1.7 ") + tag; }

// A buffer of the given size whose pages are never touched, so it costs
// address space, not memory.
QByteArray hugeBuffer(qint64 mebibytes) { return QByteArray(mebibytes * 1024 * 1024, Qt::Uninitialized); }

}  // namespace

TEST(DocumentController, StartsEmptyAndOpenStartsAFreshHistory) {
    DocumentController c;
    EXPECT_FALSE(c.bytes());
    EXPECT_EQ(c.index(), -1);
    EXPECT_EQ(c.savedIndex(), -1);
    EXPECT_EQ(c.revision(), 0);
    EXPECT_EQ(c.title(), "Untitled");

    // A commit before any open gives open a non-empty history to throw away, and the page, zoom
    // and page-count values are set so the test can see open reset them.
    c.commit(doc('x'), "Before open");  // a history that open must replace
    c.currentPage = 5;
    c.zoom = 2.0;
    c.setPageCount(9);
    QSignalSpy spy(&c, &DocumentController::changed);
    const int revision = c.revision();
    // open must emit changed exactly once and raise the revision by exactly one, however much
    // state it resets.
    c.open(doc('a'), QString("a.pdf"), QString("/tmp/a.pdf"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(c.bytes(), doc('a'));
    EXPECT_EQ(c.revision(), revision + 1);
    ASSERT_EQ(c.versionCount(), 1);
    EXPECT_EQ(c.versions().first().label(), "Document opened");
    EXPECT_EQ(c.index(), 0);
    EXPECT_EQ(c.savedIndex(), 0);
    EXPECT_FALSE(c.dirty());
    EXPECT_EQ(c.currentPage, 1);
    EXPECT_EQ(c.zoom, 1.0);
    EXPECT_EQ(c.pageCount(), 0);
    EXPECT_EQ(c.title(), "a.pdf");

    // Without a path there is no saved copy to return to.
    c.open(doc('b'), std::nullopt, std::nullopt);
    // With no path, nothing on disk matches any version, so the saved index is -1 even though the
    // fresh document is not dirty.
    EXPECT_EQ(c.savedIndex(), -1);
    EXPECT_FALSE(c.dirty());
}

TEST(DocumentController, CommitDropsTheRedoTailAndMarksDirty) {
    DocumentController c;
    c.open(doc('a'), QString("a.pdf"), QString("/a.pdf"));
    c.commit(doc('b'), "Rotate");
    c.commit(doc('c'), "Delete");
    ASSERT_TRUE(c.undo());
    ASSERT_TRUE(c.undo());
    EXPECT_EQ(c.bytes(), doc('a'));
    // After two undos the cursor is at version 0, so this commit discards versions 1 and 2: the
    // history becomes a then d, with d current.
    c.commit(doc('d'), "Stamp");
    ASSERT_EQ(c.versionCount(), 2);
    EXPECT_EQ(c.versions().at(1).label(), "Stamp");
    EXPECT_EQ(c.index(), 1);
    EXPECT_TRUE(c.dirty());
    EXPECT_FALSE(c.canRedo());
    // While dirty, the title gets a bullet after the file name.
    EXPECT_EQ(c.title(), "a.pdf •");
}

TEST(DocumentController, DirtyFollowsTheSavedVersion) {
    DocumentController c;
    c.open(doc('a'), QString("a.pdf"), QString("/a.pdf"));
    c.commit(doc('b'), "Rotate");
    ASSERT_TRUE(c.undo());
    EXPECT_FALSE(c.dirty()) << "back at the opened file";
    ASSERT_TRUE(c.redo());
    EXPECT_TRUE(c.dirty());

    // markSaved moves both the saved index (here 1) and the path, so the opened version at index 0
    // now counts as dirty.
    c.markSaved("/b.pdf");
    EXPECT_FALSE(c.dirty());
    EXPECT_EQ(c.savedIndex(), 1);
    EXPECT_EQ(c.path(), "/b.pdf");
    ASSERT_TRUE(c.undo());
    EXPECT_TRUE(c.dirty()) << "the file now holds the newer version";
    ASSERT_TRUE(c.jumpToVersion(1));
    EXPECT_FALSE(c.dirty());
}

TEST(DocumentController, CommitWithANewFileNameMakesANewUnsavedDocument) {
    DocumentController c;
    c.open(doc('a'), QString("a.pdf"), QString("/a.pdf"));
    // The third argument gives the document a new name. The path is cleared and the saved index
    // becomes -1, so even undoing to the opened bytes stays dirty.
    c.commit(doc('b'), "Extract pages", QString("a (pages).pdf"));
    EXPECT_EQ(c.fileName(), "a (pages).pdf");
    EXPECT_FALSE(c.path());
    EXPECT_EQ(c.savedIndex(), -1);
    ASSERT_TRUE(c.undo());
    EXPECT_TRUE(c.dirty()) << "no version equals a file any more";
}

TEST(DocumentController, CursorMovesOutOfRangeChangeNothingAndDoNotNotify) {
    DocumentController c;
    c.open(doc('a'), std::nullopt, std::nullopt);
    c.commit(doc('b'), "One");
    c.commit(doc('c'), "Two");
    QSignalSpy spy(&c, &DocumentController::changed);
    const int revision = c.revision();
    // Redo at the end, a jump to the current index 2, and jumps to 3 and -1 all return false
    // without a signal. Only the jump to 0 moves the cursor, giving one signal and one revision
    // step, and undo at 0 then fails too.
    EXPECT_FALSE(c.redo());
    EXPECT_FALSE(c.jumpToVersion(2));
    EXPECT_FALSE(c.jumpToVersion(3));
    EXPECT_FALSE(c.jumpToVersion(-1));
    ASSERT_TRUE(c.jumpToVersion(0));
    EXPECT_FALSE(c.undo());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(c.revision(), revision + 1);
    EXPECT_EQ(c.bytes(), doc('a'));
    EXPECT_TRUE(c.canRedo());
    EXPECT_FALSE(c.canUndo());
}

TEST(DocumentController, HistoryKeepsThirtyVersions) {
    DocumentController c;
    c.open(doc('a'), QString("a.pdf"), QString("/a.pdf"));
    // Opening plus 31 commits makes 32 versions. Keeping thirty drops two, the opened file and
    // Step 0, so Step 1 comes first and the saved index is lost.
    for (int i = 0; i < 31; ++i) c.commit(doc(char('A' + i)), QString("Step %1").arg(i));
    EXPECT_EQ(c.versionCount(), 30);
    EXPECT_EQ(c.index(), 29);
    EXPECT_EQ(c.discardedVersions(), 2);
    EXPECT_EQ(c.versions().first().label(), "Step 1");
    EXPECT_EQ(c.savedIndex(), -1) << "the opened file fell off the history";
    EXPECT_EQ(c.bytes(), c.versions().last().bytes());
}

TEST(DocumentController, HistoryKeepsWithinTheByteBudget) {
    DocumentController c;
    const QByteArray big = hugeBuffer(300);
    c.open(big, QString("big.pdf"), QString("/big.pdf"));
    // Two 300 MiB versions make 600 MiB, over the budget. The older, opened version is trimmed at
    // once, taking the saved index and undo with it.
    c.commit(hugeBuffer(300), "Rotate");
    // 600 MiB exceed the budget: the opened version goes at once.
    EXPECT_EQ(c.versionCount(), 1);
    EXPECT_EQ(c.index(), 0);
    EXPECT_EQ(c.savedIndex(), -1);
    EXPECT_EQ(c.discardedVersions(), 1);
    EXPECT_FALSE(c.canUndo());
    EXPECT_TRUE(c.dirty());

    // A single version larger than the budget stays.
    c.commit(hugeBuffer(600), "Merge");
    ASSERT_EQ(c.versionCount(), 1);
    EXPECT_EQ(c.versions().first().label(), "Merge");
    EXPECT_GT(c.historyBytes(), DocumentController::maxHistoryBytes);

    // Small versions after it push it out only once they are current.
    c.commit(doc('s'), "Small");
    EXPECT_EQ(c.versionCount(), 1);
    EXPECT_EQ(c.historyBytes(), doc('s').size());
}

TEST(DocumentController, ByteBudgetCountsEveryVersionAndKeepsTheNewest) {
    DocumentController c;
    c.open(hugeBuffer(100), std::nullopt, std::nullopt);
    // Opening plus six commits of 100 MiB make 700 MiB. Dropping the opened version and Step 0
    // leaves 500 MiB, within 512.
    for (int i = 0; i < 6; ++i) c.commit(hugeBuffer(100), QString("Step %1").arg(i));
    // 7 × 100 MiB: two must go to stay within 512 MiB.
    EXPECT_EQ(c.versionCount(), 5);
    EXPECT_EQ(c.versions().first().label(), "Step 1");
    EXPECT_LE(c.historyBytes(), DocumentController::maxHistoryBytes);
}

TEST(DocumentController, VersionsShareTheirBuffers) {
    DocumentController c;
    const QByteArray bytes = doc('a');
    c.open(bytes, std::nullopt, std::nullopt);
    const auto versions = c.versions();
    // Both the version list and bytes() must point at the very buffer given to open, so keeping a
    // version costs no copy.
    EXPECT_EQ(versions.first().bytes().constData(), bytes.constData());
    EXPECT_EQ(c.bytes()->constData(), bytes.constData());
}

TEST(DocumentController, PageCountAndRestorePage) {
    DocumentController c;
    c.open(doc('a'), std::nullopt, std::nullopt);
    QSignalSpy spy(&c, &DocumentController::changed);
    c.currentPage = 7;
    // restorePage falls back to 1 while the page count is still 0, that is, unknown.
    EXPECT_EQ(c.restorePage(), 1) << "page count not known yet";
    c.setPageCount(10);
    EXPECT_EQ(c.restorePage(), 7);
    c.setPageCount(10);
    // Setting the same count again emits nothing. Only the changes to 10, 3 and 0 are counted,
    // three signals in all.
    EXPECT_EQ(spy.count(), 1) << "unchanged count does not notify";
    c.setPageCount(3);
    // Shrinking to 3 clamps currentPage from 7 to 3. A count of 0 leaves currentPage alone but
    // makes restorePage answer 1.
    EXPECT_EQ(c.currentPage, 3);
    c.setPageCount(0);
    EXPECT_EQ(c.currentPage, 3);
    EXPECT_EQ(c.restorePage(), 1);
    EXPECT_EQ(spy.count(), 3);
    c.currentPage = -4;
    // A negative currentPage is out of range, so restorePage answers 1 even though the count is
    // known.
    c.setPageCount(5);
    EXPECT_EQ(c.restorePage(), 1);
}
