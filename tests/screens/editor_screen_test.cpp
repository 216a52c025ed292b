/*
 * Drives the editor screen against a fake window and a stubbed inspection service. Through the
 * editor it checks the window title and panel visibility, running a command (busy overlay, commit,
 * toast, undo), failures, busy state kept per tab, disposal while a command runs, viewer reload
 * with page restore, the zoom limits, selection, password dropping, drag and drop, pointer
 * tracking, and how errors are described. Each test opens documents through the fixture and waits
 * on asynchronous work with qWaitFor or await. Helpers build fake operations, read toast texts,
 * and press buttons through the accessibility tree, the way assistive technology reaches them.
 */
#include <QAccessible>
#include <QApplication>
#include <QCoroTimer>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>

#include "channel/platform_error.h"
#include "screens/editor_screen.h"
#include "services/user_error.h"
#include "support/await.h"
#include "support/fake_window.h"
#include "support/pdf_factory.h"
#include "widgets/app_toast.h"
#include "widgets/busy_overlay.h"
#include "widgets/document_area.h"
#include "widgets/drop_overlay.h"
#include "widgets/pdf_viewer/pdf_viewer.h"
#include "widgets/pdf_viewer/pdf_viewer_controller.h"

using namespace vellumor;
using testing_support::await;
using testing_support::FakeWindow;

namespace {

// An operation that answers with `bytes` after `ms`, counting its calls.
std::function<QCoro::Task<QByteArray>()> slowOp(QByteArray bytes, int ms, int* calls = nullptr) {
    // Captures by value, so the returned function can be invoked more than once. The counter goes
    // up as soon as the operation is invoked, so a refused command leaves it unchanged.
    return [bytes, ms, calls]() -> QCoro::Task<QByteArray> {
        if (calls) ++*calls;
        co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
        co_return bytes;
    };
}

// Works with any exception type. The throw comes after 20 ms, so the failure reaches the editor
// asynchronously, after it has marked the tab busy.
template <typename Error>
std::function<QCoro::Task<QByteArray>()> failingOp(Error error) {
    return [error]() -> QCoro::Task<QByteArray> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        throw error;
    };
}

// Toast texts, in the order AppToast::cards() returns them.
QStringList toastMessages() {
    QStringList out;
    for (ToastCard* card : AppToast::cards()) out << card->message();
    return out;
}

// The accessible node called `name` under `root`, as assistive technology finds it.
QAccessibleInterface* findAccessible(QAccessibleInterface* node, const QString& name, int depth = 0) {
    // A depth limit of 40 bounds the recursion. Invisible nodes never match, so a hidden button
    // counts as absent; the last busy-overlay test relies on this.
    if (!node || depth > 40) return nullptr;
    if (node->text(QAccessible::Name) == name && !node->state().invisible) return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* found = findAccessible(node->child(i), name, depth + 1)) return found;
    return nullptr;
}

// Presses a button through its accessible interface (the button animates the click, so it lands a moment later).
void press(QAccessibleInterface* node) {
    // A failed ASSERT here returns only from this helper, not from the calling test.
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->actionInterface(), nullptr);
    // The press is animated, so its effect shows up later; callers poll with qWaitFor.
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// The page count the fake inspection reports: the page objects in the file.
int countPages(const QByteArray& bytes) {
    // Counts "/Type /Page" objects but not "/Pages" (the page tree) or longer names:
    // "/Type/Page>>" matches and "/Type /Pages" does not, so a three-page numbered file gives 3.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    // fromLatin1 turns each byte into one character, so binary content cannot break the search.
    return int(QString::fromLatin1(bytes).count(page));
}

struct EditorTest : ::testing::Test {
    FakeWindow window;
    std::unique_ptr<EditorScreen> editor;
    // Number of calls to the inspection stub.
    int inspections = 0;

    void SetUp() override {
        editor = std::make_unique<EditorScreen>(AppHost{&window, nullptr});
        // The stub waits 5 ms, so document info arrives after the open or commit that caused it;
        // pageCount comes from countPages.
        editor->services().inspect = [this](QByteArray bytes) -> QCoro::Task<DocumentInfo> {
            ++inspections;
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            DocumentInfo info;
            info.pageCount = countPages(bytes);
            co_return info;
        };
        // The visibility checks need a shown, exposed window with room for the panels.
        editor->resize(1280, 860);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    void TearDown() override {
        // Destroys the editor first, then dismisses its toasts, so none carry into the next test.
        editor.reset();
        AppToast::dismissAll();
    }
    // Opens a numbered PDF with the path "/docs/<name>" in a new tab and returns that tab.
    EditorScreen::TabPtr openDocument(int pages, const QString& name = "report.pdf") {
        auto tab = editor->tabs().openForFile();
        tab->doc->open(testing_support::makeNumberedPdf(pages), name, "/docs/" + name);
        settle();
        return tab;
    }
    // Runs the event loop briefly so queued layout and signal work is done.
    void settle() { QTest::qWait(5); }
    // Polls up to 5 s for a ready viewer. On timeout it records a failure and may return null or a
    // viewer that is not ready, so callers assert on the result.
    PdfViewer* viewerReady(const EditorScreen::TabPtr& tab) {
        PdfViewer* viewer = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                viewer = editor->viewerOf(tab.get());
                return viewer && viewer->state() == PdfViewer::State::ready;
            },
            5000));
        return viewer;
    }
};

}  // namespace

// A fresh editor shows only the sidebar and the welcome, owns the title and close handling, and
// loads a PNG brand logo.
TEST_F(EditorTest, StartsWithOneEmptyTabTheWelcomeAndTheWindowHookedUp) {
    EXPECT_EQ(editor->tabs().count(), 1);
    EXPECT_EQ(window.windowTitle, "Vellumor");
    EXPECT_TRUE(window.preventClose);
    EXPECT_TRUE(window.listeners.contains(editor.get()));
    settle();
    EXPECT_FALSE(editor->tabBarSlot()->isVisible());
    EXPECT_FALSE(editor->thumbnailsSlot()->isVisible());
    EXPECT_FALSE(editor->findBarSlot()->isVisible());
    EXPECT_TRUE(editor->sidebarSlot()->isVisible());
    EXPECT_TRUE(editor->welcomeSlot()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->_brandLogo.has_value(); }, 1000));
    EXPECT_TRUE(editor->_brandLogo->startsWith("\x89PNG"));

    // Without the unsaved-changes flow a close request closes the window.
    window.listeners.first()->onWindowClose();
    EXPECT_EQ(window.destroyed, 1);
    editor->dispose();
    EXPECT_FALSE(window.listeners.contains(editor.get()));
}

// The title carries the file name and gains " •" once a commit makes the document dirty.
TEST_F(EditorTest, TitleAndPanelsFollowTheActiveDocument) {
    auto tab = openDocument(3);
    EXPECT_EQ(window.windowTitle, "report.pdf — Vellumor");
    EXPECT_TRUE(editor->tabBarSlot()->isVisible());
    EXPECT_TRUE(editor->thumbnailsSlot()->isVisible());
    EXPECT_FALSE(editor->findBarSlot()->isVisible());
    tab->doc->commit(testing_support::makeNumberedPdf(3), "Rotate");
    EXPECT_EQ(window.windowTitle, "report.pdf • — Vellumor");

    tab->searchOpen = true;
    tab->chatOpen = true;
    editor->_showSidebar = false;
    // Changes to tab flags only reach the panels after _rebuild.
    editor->_rebuild();
    settle();
    EXPECT_TRUE(editor->findBarSlot()->isVisible());
    EXPECT_TRUE(editor->assistantSlot()->isVisible());
    EXPECT_FALSE(editor->sidebarSlot()->isVisible());

    // Two tabs keep the tab bar, but the active empty tab shows the welcome and a plain title.
    editor->tabs().open();  // an empty second tab
    settle();
    EXPECT_EQ(window.windowTitle, "Vellumor");
    EXPECT_TRUE(editor->tabBarSlot()->isVisible()) << "two tabs";
    EXPECT_FALSE(editor->findBarSlot()->isVisible());
    EXPECT_TRUE(editor->welcomeSlot()->isVisible());

    // A failing window manager never reaches the user.
    window.failing = true;
    editor->tabs().step(1);
    settle();
    EXPECT_EQ(AppToast::count(), 0);
}

TEST_F(EditorTest, ApplyCommitsShowsDoneAndUndoes) {
    auto tab = openDocument(3);
    // A 100 ms operation keeps the overlay up long enough to inspect it: a maximum of 0 makes the
    // bar indeterminate, and with no progress there is no Cancel.
    auto running = editor->_apply(slowOp(testing_support::makeNumberedPdf(4), 100), "Compress");
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->busyOverlay()->isVisible(); }, 1000));
    EXPECT_EQ(editor->busyOverlay()->message(), "Compress...");
    EXPECT_EQ(editor->busyOverlay()->progressBar()->maximum(), 0) << "indeterminate";
    EXPECT_FALSE(editor->busyOverlay()->cancelButton()->isVisible());
    EXPECT_TRUE(await(std::move(running)));

    EXPECT_EQ(tab->doc->versionCount(), 2);
    EXPECT_EQ(tab->doc->versions().last().label(), "Compress");
    EXPECT_FALSE(tab->busy);
    EXPECT_EQ(toastMessages(), QStringList{"Compress — done"});
    // Info comes from the re-inspection of the new bytes, so it reports 4 pages, the same as the
    // document.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->info.has_value(); }, 1000));
    EXPECT_EQ(tab->info->pageCount, 4);
    EXPECT_EQ(tab->doc->pageCount(), 4);
    settle();
    EXPECT_FALSE(editor->busyOverlay()->isVisible());

    // "Undo" on the toast, pressed the way assistive technology presses it.
    ToastCard* card = AppToast::cards().first();
    // Undo returns to version index 0, which is the opened file, so the document is no longer
    // dirty.
    press(findAccessible(QAccessible::queryAccessibleInterface(card), "Undo"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->doc->index() == 0; }, 1000));
    EXPECT_FALSE(tab->doc->dirty());
    EXPECT_EQ(toastMessages(), QStringList{"Undone: Compress"});
}

TEST_F(EditorTest, ApplyOptionsNameTheBusyTextTheToastAndTheNewDocument) {
    auto tab = openDocument(3);
    // Options replace the busy text and the success toast. newFileName renames the document and
    // leaves it without a path, and restorePage sets both the current page and the restore target.
    EditorScreen::ApplyOptions options;
    options.busyMessage = "Extracting pages...";
    options.successMessage = "Pages extracted";
    options.newFileName = "report (pages).pdf";
    options.restorePage = 2;
    auto running = editor->_apply(slowOp(testing_support::makeNumberedPdf(2), 50), "Extract pages", options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->busyOverlay()->isVisible(); }, 1000));
    EXPECT_EQ(editor->busyOverlay()->message(), "Extracting pages...");
    EXPECT_TRUE(await(std::move(running)));
    EXPECT_EQ(toastMessages(), QStringList{"Pages extracted"});
    EXPECT_EQ(tab->doc->fileName(), "report (pages).pdf");
    EXPECT_FALSE(tab->doc->path());
    EXPECT_EQ(tab->doc->currentPage, 2);
    EXPECT_EQ(tab->restoreTarget, 2);
}

TEST_F(EditorTest, ApplyRefusesWithoutADocumentOrWhileBusy) {
    int calls = 0;
    // Without a document the command is refused before the operation runs; the single counted call
    // later is the first Rotate.
    EXPECT_FALSE(await(editor->_apply(slowOp("x", 10, &calls), "Rotate")));
    auto tab = openDocument(2);
    auto first = editor->_apply(slowOp(testing_support::makeNumberedPdf(2), 100, &calls), "Rotate");
    // A second command on a busy tab is refused without invoking it and without a toast, and the
    // first command still commits.
    EXPECT_FALSE(await(editor->_apply(slowOp("y", 10, &calls), "Delete")));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(AppToast::cards().isEmpty());
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_EQ(tab->doc->versionCount(), 2);
}

TEST_F(EditorTest, AFailureShowsOneErrorAndCommitsNothing) {
    struct Case {
        std::function<QCoro::Task<QByteArray>()> op;
        QString message;
    };
    // "Exception: " is stripped from user errors; filesystem errors, including a runtime error
    // whose text starts with FileSystemException, read as one general sentence.
    const std::vector<Case> cases = {
        {failingOp(UserError("Exception: Select at least one page to extract.")),
         "Select at least one page to extract."},
        {failingOp(UserError("The password is wrong.")), "The password is wrong."},
        {failingOp(std::filesystem::filesystem_error("open", std::make_error_code(std::errc::permission_denied))),
         "The file could not be read or written."},
        {failingOp(std::runtime_error("FileSystemException: Cannot open file, path = 'x'")),
         "The file could not be read or written."},
    };
    auto tab = openDocument(3);
    for (const Case& c : cases) {
        // An unchanged revision shows that the failed command committed nothing.
        const int revision = tab->doc->revision();
        EXPECT_FALSE(await(editor->_apply(c.op, "Extract pages")));
        EXPECT_EQ(toastMessages(), QStringList{c.message});
        EXPECT_EQ(AppToast::cards().first()->kind(), ToastKind::error);
        EXPECT_EQ(tab->doc->versionCount(), 1);
        EXPECT_EQ(tab->doc->revision(), revision);
        EXPECT_FALSE(tab->busy);
        AppToast::dismissAll();
    }
    settle();
    EXPECT_FALSE(editor->busyOverlay()->isVisible());
}

// Busy state belongs to the tab: the overlay follows the active tab, and the result lands on the
// tab the command started on.
TEST_F(EditorTest, ACommandKeepsItsTabWhenTheUserSwitches) {
    auto first = openDocument(3, "first.pdf");
    auto running = editor->_apply(slowOp(testing_support::makeNumberedPdf(5), 300), "Rotate all pages");
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->busyOverlay()->isVisible(); }, 1000));
    auto second = openDocument(2, "second.pdf");
    ASSERT_EQ(editor->tabs().active(), second);
    bool overlaySeen = false;
    // Samples the overlay every 5 ms while the first tab's command finishes behind the second tab.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { overlaySeen |= editor->busyOverlay()->isVisible(); });
    watch.start(5);
    EXPECT_TRUE(await(std::move(running)));
    QTest::qWait(20);
    watch.stop();
    EXPECT_FALSE(overlaySeen) << "the second tab never shows the first tab's overlay";
    EXPECT_EQ(first->doc->versionCount(), 2);
    EXPECT_EQ(second->doc->versionCount(), 1);
    EXPECT_FALSE(first->busy);
    EXPECT_EQ(window.windowTitle, "second.pdf — Vellumor");

    // A command on the second tab while the first is busy runs too.
    auto again = editor->_apply(slowOp(testing_support::makeNumberedPdf(5), 100), "Rotate all pages");
    editor->tabs().activate(first.get());
    EXPECT_TRUE(await(editor->_apply(slowOp(testing_support::makeNumberedPdf(5), 10), "Stamp")));
    EXPECT_TRUE(await(std::move(again)));
    EXPECT_EQ(first->doc->versions().last().label(), "Stamp");
    EXPECT_EQ(second->doc->versions().last().label(), "Rotate all pages");
}

// Destroying the editor or closing the tab mid-command makes the command return false without a
// toast, and the disposed tab releases its bytes.
TEST_F(EditorTest, ClosingTheEditorOrTheTabDropsTheResultSilently) {
    auto tab = openDocument(3);
    auto running = editor->_apply(slowOp(testing_support::makeNumberedPdf(4), 100), "Compress");
    settle();
    editor.reset();
    EXPECT_FALSE(await(std::move(running)));
    EXPECT_EQ(AppToast::count(), 0);
    EXPECT_TRUE(tab->isDisposed());
    EXPECT_FALSE(tab->doc->bytes());

    // Builds a new editor by hand; TearDown later disposes of this one.
    SetUp();
    auto closing = openDocument(3);
    openDocument(2, "other.pdf");
    editor->tabs().activate(closing.get());
    auto command = editor->_apply(slowOp(testing_support::makeNumberedPdf(4), 100), "Compress");
    editor->tabs().close(closing.get());
    EXPECT_FALSE(await(std::move(command)));
    EXPECT_EQ(AppToast::count(), 0);
    EXPECT_EQ(editor->tabs().active()->doc->versionCount(), 1);
}

// Busy state is set directly, as a command with its own progress would do; 0.426 shows as "43%",
// and the bar's value-to-maximum ratio must equal 0.426 exactly.
TEST_F(EditorTest, BusyOverlayWithProgressOffersCancelToAssistiveTechnology) {
    auto tab = openDocument(3);
    // A command that runs its own busy state.
    tab->busy = true;
    tab->cancelRequested = false;
    tab->busyMessage = "Recognising page 3 of 7...";
    tab->busyProgress = 0.426;
    editor->_rebuild();
    settle();
    BusyOverlay* overlay = editor->busyOverlay();
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->percentage(), "43%");
    EXPECT_EQ(overlay->progressBar()->value() * 1.0 / overlay->progressBar()->maximum(), 0.426);

    // Cancel must be an enabled button in the accessibility tree. Pressing it only sets
    // cancelRequested, and the busy message stays readable as an accessible name.
    QAccessibleInterface* cancel = findAccessible(QAccessible::queryAccessibleInterface(editor.get()), "Cancel");
    ASSERT_NE(cancel, nullptr) << "Cancel is reachable through the accessibility tree";
    EXPECT_EQ(cancel->role(), QAccessible::Button);
    EXPECT_FALSE(cancel->state().disabled);
    press(cancel);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->cancelRequested; }, 1000));
    EXPECT_NE(findAccessible(QAccessible::queryAccessibleInterface(editor.get()), "Recognising page 3 of 7..."),
              nullptr);

    // Without a progress value the Cancel button is hidden, so the search skips it.
    tab->busyProgress.reset();
    editor->_rebuild();
    settle();
    EXPECT_EQ(findAccessible(QAccessible::queryAccessibleInterface(editor.get()), "Cancel"), nullptr)
        << "no Cancel while the progress is unknown";
}

// A commit replaces the viewer, which the QPointer sees as null, and the new viewer returns to
// page 7.
TEST_F(EditorTest, TheReloadedViewerReturnsToThePageAndZoom) {
    auto tab = openDocument(10);
    QPointer<PdfViewer> viewer = viewerReady(tab);
    ASSERT_TRUE(viewer);
    tab->viewer->jumpToPage(7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->doc->currentPage == 7; }, 2000));
    EXPECT_TRUE(await(editor->_apply(slowOp(testing_support::makeNumberedPdf(10), 10), "Stamp")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.isNull(); }, 1000)) << "a new revision gets a new viewer";
    PdfViewer* reloaded = viewerReady(tab);
    ASSERT_TRUE(reloaded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloaded->currentPage() == 7; }, 2000));
    EXPECT_EQ(tab->doc->currentPage, 7);

    // The new document is shorter: the load lowers the page and drops the target.
    QPointer<PdfViewer> previous = reloaded;
    EXPECT_TRUE(await(editor->_apply(slowOp(testing_support::makeNumberedPdf(5), 10), "Delete pages")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return previous.isNull(); }, 1000));
    ASSERT_TRUE(viewerReady(tab));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->doc->pageCount() == 5; }, 2000));
    EXPECT_EQ(tab->doc->currentPage, 5);
    EXPECT_FALSE(tab->restoreTarget);

    // A target of page 1 is simply dropped on load.
    EditorScreen::ApplyOptions first;
    first.restorePage = 1;
    previous = editor->viewerOf(tab.get());
    EXPECT_TRUE(await(editor->_apply(slowOp(testing_support::makeNumberedPdf(5), 10), "Rotate", first)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return previous.isNull(); }, 1000));
    ASSERT_TRUE(viewerReady(tab));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->restoreTarget; }, 1000));
    EXPECT_EQ(tab->doc->currentPage, 1);
}

// A target armed at time 0 is still set at 2.8 s and cleared by 3.4 s. Targets 6 (at 0 s) and 8
// (at 1.5 s): when 6's timer fires near 3 s, 8 stays, checked at 3.2 s.
TEST_F(EditorTest, PageRestoreExpiresAfterThreeSeconds) {
    auto tab = openDocument(10);
    ASSERT_TRUE(viewerReady(tab));
    editor->_armPageRestore(tab, 4);
    QTest::qWait(2800);
    EXPECT_EQ(tab->restoreTarget, 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->restoreTarget; }, 600));
    // A newer target is not cleared by the older timer.
    editor->_armPageRestore(tab, 6);
    QTest::qWait(1500);
    editor->_armPageRestore(tab, 8);
    QTest::qWait(1700);
    EXPECT_EQ(tab->restoreTarget, 8);
}

// Zoom steps are clamped: 3.9 + 0.25 = 4.15 becomes 4.0, and 0.6 − 0.25 = 0.35 becomes 0.5; 1.0 +
// 0.25 stays 1.25. The document's zoom mirrors the viewer's.
TEST_F(EditorTest, ZoomStaysWithinHalfAndFourTimes) {
    auto tab = openDocument(2);
    ASSERT_TRUE(viewerReady(tab));
    struct Case { double from, delta, to; };
    for (const Case& c : {Case{3.9, 0.25, 4.0}, Case{0.6, -0.25, 0.5}, Case{1.0, 0.25, 1.25}}) {
        tab->viewer->setZoomLevel(c.from);
        // Waits until the viewer reports the start level, so the step starts from it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(tab->viewer->zoomLevel() - c.from) < 1e-9; }, 1000));
        editor->_zoomBy(c.delta);
        EXPECT_DOUBLE_EQ(tab->viewer->zoomLevel(), c.to);
        EXPECT_DOUBLE_EQ(tab->doc->zoom, c.to);
    }
}

// The text is kept untrimmed, and the viewer's page 2 is stored as 1; text made only of whitespace
// clears the text, the page and the pieces.
TEST_F(EditorTest, SelectionIsStoredOnlyWhenItHasText) {
    auto tab = openDocument(3);
    PdfViewer* viewer = viewerReady(tab);
    ASSERT_TRUE(viewer);
    PdfTextSelection selection;
    selection.text = "  Page two  ";
    selection.pieces.append(PdfSelectionPiece{2, selection.text});
    emit viewer->textSelectionChanged(selection);
    EXPECT_EQ(tab->selectedText, "  Page two  ");
    // The selection's own page (2, 0-based 1), whatever page the viewer shows.
    EXPECT_EQ(tab->selectionPage, 1);
    ASSERT_EQ(tab->selectionPieces.size(), 1);
    EXPECT_EQ(tab->selectionPieces[0].page, 1);
    selection.text = "   \n ";
    emit viewer->textSelectionChanged(selection);
    EXPECT_FALSE(tab->selectedText);
    EXPECT_FALSE(tab->selectionPage);
    EXPECT_TRUE(tab->selectionPieces.isEmpty());
}

// Protection is recorded at version 1. Undoing to version 1 keeps the password, undoing to version
// 0 drops it, and redo does not restore it.
TEST_F(EditorTest, UndoingPastTheProtectionDropsTheViewerPassword) {
    auto tab = openDocument(2);
    tab->doc->commit(testing_support::makeNumberedPdf(2), "Protect");
    tab->viewerPassword = "secret";
    tab->protectedAtVersion = 1;
    tab->doc->commit(testing_support::makeNumberedPdf(2), "Stamp");
    ASSERT_TRUE(tab->doc->undo());
    EXPECT_EQ(tab->viewerPassword, "secret") << "still at the protected version";
    ASSERT_TRUE(tab->doc->undo());
    EXPECT_FALSE(tab->viewerPassword);
    EXPECT_FALSE(tab->protectedAtVersion);
    ASSERT_TRUE(tab->doc->redo());
    EXPECT_FALSE(tab->viewerPassword) << "redo does not bring it back";
}

// A drag carrying two file URLs shows the overlay; the drop hides it and emits both local paths,
// in order, in a single signal.
TEST_F(EditorTest, DraggingFilesShowsTheDropOverlay) {
    QSignalSpy dropped(editor.get(), &EditorScreen::filesDropped);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/docs/a.pdf"), QUrl::fromLocalFile("/docs/b.pdf")});
    QDragEnterEvent enter(QPoint(400, 400), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(editor.get(), &enter);
    settle();
    EXPECT_TRUE(editor->dropOverlay()->isVisible());
    EXPECT_EQ(editor->dropOverlay()->text(), "Drop a PDF to open it");
    QDropEvent drop(QPointF(400, 400), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(editor.get(), &drop);
    settle();
    EXPECT_FALSE(editor->dropOverlay()->isVisible());
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.first().first().toStringList(), (QStringList{"/docs/a.pdf", "/docs/b.pdf"}));
}

// Pointer moves are ignored until a placement mode is armed. The position is then mapped from
// viewport to document-area coordinates, Leave clears it, and the area shows a cross cursor.
TEST_F(EditorTest, ThePointerIsTrackedOverTheDocumentOnlyWhileAPlacementIsArmed) {
    auto tab = openDocument(2);
    PdfViewer* viewer = viewerReady(tab);
    ASSERT_TRUE(viewer);
    auto moveOver = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, viewer->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(viewer->viewport(), &move);
    };
    moveOver(QPoint(100, 120));
    EXPECT_FALSE(editor->_hoverPosition);

    tab->mode = PlacementMode::note;
    moveOver(QPoint(100, 120));
    ASSERT_TRUE(editor->_hoverPosition);
    EXPECT_EQ(*editor->_hoverPosition, QPointF(viewer->viewport()->mapTo(editor->documentArea(), QPoint(100, 120))));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(editor->documentArea(), &leave);
    EXPECT_FALSE(editor->_hoverPosition);
    settle();
    EXPECT_EQ(editor->documentArea()->cursor().shape(), Qt::CrossCursor);
}

// Failures that crossed the host channel read as the host's own sentence, not
// as the exception's wrapping.
TEST(EditorDescribe, ChannelFailuresReadAsTheirSentence) {
    // Wraps each error in an exception_ptr, as _describe receives it. A platform error reads as
    // its message, and a missing credentials write with the flag set reads as a fixed sentence,
    // while the other missing implementation keeps its default text.
    const auto describe = [](auto error) { return EditorScreen::_describe(std::make_exception_ptr(error)); };
    EXPECT_EQ(describe(channel::PlatformException(
                  {QStringLiteral("write_failed"), QStringLiteral("The system keyring refused to store it (x)."), {}})),
              "The system keyring refused to store it (x).");
    EXPECT_EQ(describe(channel::MissingImplementationException(QStringLiteral("vellumor/credentials"),
                                                               QStringLiteral("write"), true)),
              "No system secret store is available.");
    EXPECT_EQ(describe(channel::MissingImplementationException(QStringLiteral("vellumor/open_file"),
                                                               QStringLiteral("ready"), false)),
              "No implementation found for method ready on channel vellumor/open_file");
}
