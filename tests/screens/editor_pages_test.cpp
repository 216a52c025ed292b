// The page organisation commands, end to end: real PDF operations (and the
// machine's poppler unless a test hides it), the editor's own apply step and
// viewer; only the dialogs and the preview rendering are replaced.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "screens/editor_screen.h"
#include "screens/editor_shell.h"
#include "services/native_pdf_service.h"
#include "services/pdf_service.h"
#include "services/user_error.h"
#include "support/await.h"
#include "support/pdf_factory.h"
#include "widgets/app_toast.h"
#include "widgets/document_search_bar.h"
#include "widgets/editor_commands.h"
#include "widgets/pdf_viewer/pdf_viewer_controller.h"

using namespace vellumor;
using testing_support::await;

namespace {

// Answers the open dialog as a test says, remembering what it was asked.
class FakeFiles : public FileChooser {
public:
    // Returned by pickFile. std::nullopt stands for a cancelled chooser.
    std::optional<ChosenFile> answer;
    // When set, pickFile throws UserError instead of answering. The editor must turn that into the
    // "file chooser is unavailable" toast seen in the merge test.
    bool failing = false;
    QString askedTitle;
    QStringList askedExtensions;

    // Records the request before the failure check, so the title and extensions are available even
    // when the call throws.
    QCoro::Task<std::optional<ChosenFile>> pickFile(QString title, QStringList extensions) override {
        askedTitle = title;
        askedExtensions = extensions;
        if (failing) throw UserError(QStringLiteral("No desktop portal."));
        co_return answer;
    }
    // Saving is not exercised by these tests and always reports a cancel.
    QCoro::Task<std::optional<QString>> saveFile(QByteArray, QString, QString, QString) override {
        co_return std::nullopt;
    }
};

// One recorded call to the pickPages service. initial holds zero-based page indices; for example,
// being on page 2 gives {1}.
struct PickRequest {
    int pageCount = 0;
    QString title;
    QString actionLabel;
    QSet<int> initial;
};

// Each page's number as its first line reads it; "-" for a page without one (a blank page).
QStringList pageOrder(const QByteArray& bytes) {
    // Static so the pattern is compiled once. Capture 1 is the digits after "Page ".
    static const QRegularExpression number(QStringLiteral("Page (\\d+)"));
    QStringList order;
    for (const QString& text : testing_support::pageTexts(bytes)) {
        const QRegularExpressionMatch match = number.match(text);
        // A page without a match gives "-". For example, inserting a blank after page 2 of 4 reads
        // {"1","2","-","3","4"}.
        order << (match.hasMatch() ? match.captured(1) : QStringLiteral("-"));
    }
    return order;
}

// One rotation per page, in page order, as PdfService::inspect reports it (90, 270, ...).
QList<int> rotations(const QByteArray& bytes) {
    QList<int> out;
    for (const PageInfo& page : PdfService::inspect(bytes).pages) out << page.rotation;
    return out;
}

// Messages of the toasts of one kind, in the order AppToast::cards lists them.
QStringList toastMessages(ToastKind kind) {
    QStringList out;
    for (ToastCard* card : AppToast::cards())
        if (card->kind() == kind) out << card->message();
    return out;
}

// Fixture that runs the real editor shown on screen. Only the file chooser, the page picker and
// thumbnail rendering are replaced.
class EditorPagesTest : public ::testing::Test {
protected:
    std::unique_ptr<EditorScreen> editor;
    std::shared_ptr<FakeFiles> files = std::make_shared<FakeFiles>();
    // Read at every pickPages call. nullopt makes the picker report a cancel.
    std::optional<QList<int>> pickAnswer;
    QList<PickRequest> pickRequests;

    void SetUp() override {
        AppToast::dismissAll();
        editor = std::make_unique<EditorScreen>();
        editor->services().files = files;
        // Records each request and then returns whatever pickAnswer holds at that moment.
        editor->services().pickPages = [this](int count, QString title, QString action, QSet<int> initial) {
            pickRequests << PickRequest{count, title, action, initial};
            return pickAnswer;
        };
        // Previews are not part of these commands.
        editor->services().renderThumbnails = [](EditorScreen::TabPtr, QByteArray) {};
        // The window is shown at a fixed size and waited on until exposed, so the viewer can lay
        // out pages and report a current page number.
        editor->resize(1280, 860);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    void TearDown() override {
        // Restores the default poppler search, so a test that hid poppler does not affect the next
        // one.
        NativePdfService::setSearchPlacesForTesting(std::nullopt);
        editor.reset();
        AppToast::dismissAll();
    }

    // Opens a document in `tab`, or else in the single empty tab or a new
    // one, and waits until its viewer has loaded it and shows `page`.
    EditorScreen::TabPtr open(const QByteArray& bytes, std::optional<QString> name, int page = 1,
                              EditorScreen::TabPtr tab = nullptr) {
        // With no tab given, openForFile chooses the empty tab or makes a new one.
        if (!tab) tab = editor->tabs().openForFile();
        // Named documents get a path under /docs and unnamed ones get none. The extract test
        // relies on the unnamed case producing "document_pages.pdf".
        const std::optional<QString> path = name ? std::optional<QString>("/docs/" + *name) : std::nullopt;
        tab->doc->open(bytes, name, path);
        editor->refresh();  // the new viewer, now
        // The expected page count comes from the bytes' own text, so the wait ends only once the
        // viewer has every page.
        const int pages = int(testing_support::pageTexts(bytes).size());
        EXPECT_TRUE(QTest::qWaitFor([&] { return tab->viewer->isReady() && tab->doc->pageCount() == pages; }, 10000));
        // Jumping and then waiting on pageNumber makes `page` the current page that commands act
        // on.
        tab->viewer->jumpToPage(page);
        EXPECT_TRUE(QTest::qWaitFor([&] { return tab->viewer->pageNumber() == page; }, 5000)) << "page " << page;
        return tab;
    }
    EditorScreen::TabPtr open(int pages, const QString& name = "report.pdf", int page = 1) {
        return open(testing_support::makeNumberedPdf(pages), name, page);
    }
    // Waits until a command that was started and dropped has answered with a toast.
    void waitForToast() { EXPECT_TRUE(QTest::qWaitFor([] { return AppToast::count() > 0; }, 20000)); }
    QString lastLabel(const EditorScreen::TabPtr& tab) { return tab->doc->versions().last().label(); }
};

}  // namespace

TEST_F(EditorPagesTest, EachCommandChangesThePagesAndNamesItsVersion) {
    struct Case {
        const char* what;
        std::function<void(EditorScreen&)> start;
        QString label;
        QStringList order;
        QList<int> rotations;
        int shownPage;  // the document's current page afterwards
    };
    // Runs a toolbar command through the shell, as a user action would. This gives it the same
    // signature as the direct calls in the table.
    auto command = [](EditorCommand c) { return [c](EditorScreen& e) { e._shell->run(c); }; };
    // Every case starts on page 2 of a fresh 4-page document.
    const QList<Case> cases = {
        {"rotate page", command(EditorCommand::rotatePage), "Rotate page 2", {"1", "2", "3", "4"}, {0, 90, 0, 0}, 2},
        {"rotate all", command(EditorCommand::rotateAll), "Rotate all pages", {"1", "2", "3", "4"}, {90, 90, 90, 90}, 2},
        {"delete current", command(EditorCommand::deleteCurrentPage), "Delete page 2", {"1", "3", "4"}, {0, 0, 0}, 2},
        {"insert blank", command(EditorCommand::insertBlankPage), "Insert blank page", {"1", "2", "-", "3", "4"},
         {0, 0, 0, 0, 0}, 2},
        {"move up", command(EditorCommand::movePageUp), "Move page 2 to 1", {"2", "1", "3", "4"}, {0, 0, 0, 0}, 1},
        {"move down", command(EditorCommand::movePageDown), "Move page 2 to 3", {"1", "3", "2", "4"}, {0, 0, 0, 0}, 3},
        {"drag a page", [](EditorScreen& e) { e._movePageTo(3, 0); }, "Move page 4 to 1", {"4", "1", "2", "3"},
         {0, 0, 0, 0}, 1},
        {"rotate selection", [](EditorScreen& e) { e._rotateSelection({0, 2}, true); }, "Rotate 2 pages",
         {"1", "2", "3", "4"}, {90, 0, 90, 0}, 1},
        {"rotate one back", [](EditorScreen& e) { e._rotateSelection({2}, false); }, "Rotate page 3",
         {"1", "2", "3", "4"}, {0, 0, 270, 0}, 3},
        {"insert after", [](EditorScreen& e) { e._insertBlankAfter(0); }, "Insert blank page after 1",
         {"1", "-", "2", "3", "4"}, {0, 0, 0, 0, 0}, 2},
        {"delete chosen", command(EditorCommand::deletePages), "Delete 2 pages", {"2", "3"}, {0, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset on every pass. Only "delete chosen" asks the picker, and {0, 3} removes pages 1
        // and 4, leaving "2","3".
        pickAnswer = QList<int>{0, 3};
        // Each case gets a fresh 4-page tab on page 2, so rows do not affect one another.
        auto tab = open(4, "report.pdf", 2);
        c.start(*editor);
        waitForToast();
        EXPECT_EQ(toastMessages(ToastKind::success), QStringList{c.label + " — done"});
        // ASSERT, because the later checks read the single new version on top of the opened one.
        ASSERT_EQ(tab->doc->versionCount(), 2);
        EXPECT_EQ(lastLabel(tab), c.label);
        EXPECT_EQ(pageOrder(*tab->doc->bytes()), c.order);
        EXPECT_EQ(rotations(*tab->doc->bytes()), c.rotations);
        EXPECT_EQ(tab->doc->currentPage, c.shownPage);
        EXPECT_EQ(tab->doc->fileName(), "report.pdf");
        // The tab is closed only after the command is no longer busy with it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !tab->busy; }, 1000));
        AppToast::dismissAll();
        // Closing the tab lets the next case's open() take a fresh tab.
        editor->tabs().close(tab.get());
    }
    // The page dialog was asked once, about the current page of the 4.
    ASSERT_EQ(pickRequests.size(), 1);
    // Only "delete chosen" used the picker. Its initial selection {1} is the zero-based index of
    // page 2, the page shown when it ran.
    EXPECT_EQ(pickRequests[0].pageCount, 4);
    EXPECT_EQ(pickRequests[0].title, "Delete pages");
    EXPECT_EQ(pickRequests[0].actionLabel, "Delete");
    EXPECT_EQ(pickRequests[0].initial, QSet<int>{1});
}

TEST_F(EditorPagesTest, ExtractingMakesANewUnsavedDocumentNamedAfterTheOld) {
    auto tab = open(5, "Report.PDF");
    // The selection mirrors the indices passed in. It must be empty after the command succeeds.
    tab->pageSelection = {1, 4};
    await(editor->_extractSelection({1, 4}));
    EXPECT_EQ(pageOrder(*tab->doc->bytes()), (QStringList{"2", "5"}));
    // The stem keeps its case and "_pages.pdf" is appended, so "Report.PDF" becomes
    // "Report_pages.pdf".
    EXPECT_EQ(tab->doc->fileName(), "Report_pages.pdf");
    // No path, so the extracted document counts as new and unsaved.
    EXPECT_FALSE(tab->doc->path().has_value());
    EXPECT_EQ(lastLabel(tab), "Extract 2 pages");
    EXPECT_TRUE(tab->pageSelection.isEmpty());
    // Extraction replaces the tab's content as a new version, so one undo brings the 5 pages back.
    ASSERT_TRUE(tab->doc->undo());
    EXPECT_EQ(pageOrder(*tab->doc->bytes()).size(), 5) << "undo brings the full document back";

    // A document without a name, through the page dialog.
    AppToast::dismissAll();
    // Opened unnamed on page 3, so the picker's initial selection is {2}. The answer {2} extracts
    // just page 3.
    auto unnamed = open(testing_support::makeNumberedPdf(3), std::nullopt, 3);
    pickAnswer = QList<int>{2};
    await(editor->_extractPages());
    // With no file name, the stem "document" is used.
    EXPECT_EQ(unnamed->doc->fileName(), "document_pages.pdf");
    EXPECT_EQ(pageOrder(*unnamed->doc->bytes()), QStringList{"3"});
    ASSERT_EQ(pickRequests.size(), 1);
    EXPECT_EQ(pickRequests[0].title, "Extract pages into a new document");
    EXPECT_EQ(pickRequests[0].actionLabel, "Extract");
    EXPECT_EQ(pickRequests[0].initial, QSet<int>{2});

    // Cancelling the dialog does nothing at all.
    pickAnswer.reset();
    await(editor->_extractPages());
    await(editor->_deletePages());
    EXPECT_EQ(unnamed->doc->versionCount(), 2);
    EXPECT_EQ(toastMessages(ToastKind::success).size(), 1);
}

TEST_F(EditorPagesTest, DeletingASelectionShowsThePageThatTookItsPlace) {
    auto tab = open(5);
    // Indices 2–4 remove pages 3, 4 and 5 of 5. The current page becomes 2, the last page left.
    tab->pageSelection = {2, 3, 4};
    await(editor->_deleteSelection({2, 3, 4}));
    EXPECT_EQ(pageOrder(*tab->doc->bytes()), (QStringList{"1", "2"}));
    EXPECT_EQ(tab->doc->currentPage, 2);
    EXPECT_EQ(lastLabel(tab), "Delete 3 pages");
    EXPECT_TRUE(tab->pageSelection.isEmpty());
    // Waits until the document reports 2 pages after the change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->doc->pageCount() == 2; }, 5000));

    // Deleting every page is refused before any work.
    AppToast::dismissAll();
    // Selecting both remaining pages asks to delete the whole document.
    tab->pageSelection = {0, 1};
    await(editor->_deleteSelection({0, 1}));
    EXPECT_EQ(toastMessages(ToastKind::warning), QStringList{"A document must keep at least one page."});
    EXPECT_EQ(tab->doc->versionCount(), 2);
    // A refusal leaves the selection intact so the user can adjust it.
    EXPECT_EQ(tab->pageSelection, (QSet<int>{0, 1})) << "a refused command keeps the selection";
}

TEST_F(EditorPagesTest, TheOnlyPageCannotBeDeletedFromTheToolbar) {
    auto tab = open(1);
    editor->_shell->run(EditorCommand::deleteCurrentPage);
    waitForToast();
    EXPECT_EQ(toastMessages(ToastKind::warning), QStringList{"A document must keep at least one page."});
    // The refusal happens before the tab is marked busy.
    EXPECT_FALSE(tab->busy);
    EXPECT_EQ(tab->doc->versionCount(), 1);
}

TEST_F(EditorPagesTest, DuplicatingPutsEachCopyRightAfterItsPage) {
    auto tab = open(3);
    tab->pageSelection = {0, 2};
    // Each copy lands right after its source: indices 0 and 2 of 1,2,3 give 1,1,2,3,3. The current
    // page becomes 2.
    await(editor->_duplicateSelection({0, 2}));
    EXPECT_EQ(pageOrder(*tab->doc->bytes()), (QStringList{"1", "1", "2", "3", "3"}));
    EXPECT_EQ(tab->doc->currentPage, 2);
    EXPECT_EQ(lastLabel(tab), "Duplicate 2 pages");
    EXPECT_TRUE(tab->pageSelection.isEmpty());
    // Poppler is not hidden in this test, and duplicating must raise no warning toast.
    EXPECT_TRUE(toastMessages(ToastKind::warning).isEmpty()) << "lossless with poppler";
}

TEST_F(EditorPagesTest, MovingOutsideTheDocumentDoesNothing) {
    auto tab = open(3, "report.pdf", 3);
    // Moving down from the last page (page 3 of 3) has no target.
    editor->_shell->run(EditorCommand::movePageDown);
    // Moving a page onto itself and moving to index -1 must both return without a version or a
    // toast.
    await(editor->_movePageTo(0, 0));
    await(editor->_movePageTo(0, -1));
    // The short wait gives any late toast time to appear before checking that none did.
    QTest::qWait(50);
    EXPECT_EQ(AppToast::count(), 0);
    EXPECT_EQ(tab->doc->versionCount(), 1);
    EXPECT_FALSE(tab->busy);
}

TEST_F(EditorPagesTest, MergingOpenTabsPutsTheActiveDocumentFirst) {
    auto first = open(2, "a.pdf");
    // A second, empty tab. Only one document is open, so the merge is refused with a warning.
    auto empty = editor->tabs().open();
    await(editor->_mergeOpenTabs());
    EXPECT_EQ(toastMessages(ToastKind::warning), QStringList{"Open at least two documents to merge them."});
    EXPECT_EQ(first->doc->versionCount(), 1);

    AppToast::dismissAll();
    // Loading b.pdf into the empty tab makes it the active tab, which the ASSERT confirms.
    open(testing_support::makeNumberedPdf(3), QStringLiteral("b.pdf"), 1, empty);
    ASSERT_EQ(editor->_tab(), empty);
    // Started but not yet awaited, so busyMessage is read while the merge is still running.
    auto merging = editor->_mergeOpenTabs();
    EXPECT_EQ(empty->busyMessage, "Merging 2 documents...");
    await(std::move(merging));
    // The active tab's pages come first (b: 1,2,3), then a's (1,2).
    EXPECT_EQ(pageOrder(*empty->doc->bytes()), (QStringList{"1", "2", "3", "1", "2"}));
    EXPECT_EQ(empty->doc->fileName(), "merged.pdf");
    EXPECT_FALSE(empty->doc->path().has_value());
    EXPECT_EQ(lastLabel(empty), "Merge");
    EXPECT_EQ(first->doc->versionCount(), 1) << "the other tab is left as it was";
    // Exactly one card remains: the success toast.
    EXPECT_EQ(AppToast::cards().size(), 1) << "lossless with poppler: no warning";
}

TEST_F(EditorPagesTest, MergingWithAChosenFile) {
    QTemporaryDir dir;
    const QString other = dir.filePath("other.pdf");
    ASSERT_TRUE(testing_support::writeFile(other, testing_support::makeNumberedPdf(3)));
    auto tab = open(2, "a.pdf");

    // Cancelled: nothing happens and nothing is said.
    await(editor->_mergeWith());
    EXPECT_EQ(files->askedTitle, "Merge with...");
    EXPECT_EQ(files->askedExtensions, QStringList{"pdf"});
    EXPECT_EQ(AppToast::count(), 0);

    // A file that cannot be read.
    files->answer = ChosenFile{"gone.pdf", dir.filePath("gone.pdf")};
    await(editor->_mergeWith());
    ASSERT_EQ(toastMessages(ToastKind::error).size(), 1);
    EXPECT_TRUE(toastMessages(ToastKind::error)[0].startsWith("The file could not be read or written."));
    EXPECT_EQ(tab->doc->versionCount(), 1);

    // The chooser itself fails.
    AppToast::dismissAll();
    files->failing = true;
    await(editor->_mergeWith());
    // The chooser's UserError text follows a fixed prefix.
    EXPECT_EQ(toastMessages(ToastKind::error), QStringList{"The file chooser is unavailable. No desktop portal."});
    EXPECT_EQ(tab->doc->versionCount(), 1);

    AppToast::dismissAll();
    files->failing = false;
    files->answer = ChosenFile{"other.pdf", other};
    // Run through the shell and not awaited, so waitForToast marks when it has finished.
    editor->_shell->run(EditorCommand::mergeWith);
    waitForToast();
    EXPECT_EQ(toastMessages(ToastKind::success), QStringList{"Merge — done"});
    // The current document's pages come first, then other.pdf's three.
    EXPECT_EQ(pageOrder(*tab->doc->bytes()), (QStringList{"1", "2", "1", "2", "3"}));
    EXPECT_EQ(tab->doc->fileName(), "merged.pdf");
}

TEST_F(EditorPagesTest, WithoutPopplerPagesAreReorderedAndMergedAtAnyLengthWithoutWarnings) {
    // Empty search places make NativePdfService find no poppler; TearDown restores the default.
    NativePdfService::setSearchPlacesForTesting(NativePdfService::SearchPlaces{std::nullopt, QString()});
    ASSERT_FALSE(NativePdfService::isAvailable());

    // 121 pages. Moving index 120 to 0 puts page 121 first.
    auto tab = open(testing_support::makeNumberedPdf(121), QStringLiteral("long.pdf"));
    await(editor->_movePageTo(120, 0));
    EXPECT_EQ(lastLabel(tab), "Move page 121 to 1");
    const QStringList order = pageOrder(*tab->doc->bytes());
    ASSERT_EQ(order.size(), 121);
    EXPECT_EQ(order.mid(0, 3), (QStringList{"121", "1", "2"}));
    EXPECT_EQ(toastMessages(ToastKind::success), QStringList{"Move page 121 to 1 — done"});

    AppToast::dismissAll();
    // The first tab already holds a document, so this opens in a new tab that becomes active.
    auto second = open(testing_support::makeNumberedPdf(2), QStringLiteral("b.pdf"));
    await(editor->_mergeOpenTabs());
    // Merging puts second's 2 pages before long.pdf's 121, giving 123 in the active tab.
    EXPECT_EQ(pageOrder(*second->doc->bytes()).size(), 123);
    EXPECT_EQ(toastMessages(ToastKind::success), QStringList{"Merge — done"});
    EXPECT_TRUE(toastMessages(ToastKind::warning).isEmpty());
    EXPECT_TRUE(toastMessages(ToastKind::error).isEmpty());
}
