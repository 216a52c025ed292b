// The shell widgets inside the editor, driven like a user: find with the
// debounce, the history dialog, the sidebar on machines with and without the
// outside tools, Escape, and rows whose command is not there yet.
#include "screens/editor_shell.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "channel/binary_messenger.h"
#include "host/credentials_channel.h"
#include "host/fake_credential_backend.h"
#include "screens/editor_screen.h"
#include "services/secret_store.h"
#include "services/native_pdf_service.h"
#include "support/editor_fixture.h"
#include "support/pdf_factory.h"
#include "widgets/app_toast.h"
#include "widgets/document_search_bar.h"
#include "widgets/pdf_viewer/pdf_viewer_controller.h"
#include "widgets/pdf_viewer/search_result.h"
#include "widgets/tools_sidebar.h"
#include "widgets/version_history_dialog.h"
#include "widgets/welcome_view.h"

using namespace vellumor;
using testing_support::toastMessages;

namespace {

class EditorShellTest : public testing_support::EditorFixture {
protected:
    // Runs the base fixture's setup first, then builds the editor. The screen is resized before it
    // is shown, so the first layout already has the test size. If the screen holds no EditorShell,
    // one is made with the screen as its argument, so every test has a shell to drive.
    void SetUp() override {
        EditorFixture::SetUp();
        createEditor();
        screen = editor.get();
        screen->resize(1280, 860);
        shell = screen->findChild<EditorShell*>();
        if (!shell) shell = new EditorShell(screen);
        screen->show();
        // Refreshes once after show, so the tests start from a screen whose widgets are visible
        // and up to date.
        sync();
    }
    // The screen's refresh, then the shell's.
    void sync() {
        // Handles queued events first, so both refreshes read state that events posted by the last
        // action have already changed. The screen refreshes before the shell, as the helper's own
        // comment gives the order.
        QCoreApplication::processEvents();
        screen->refresh();
        shell->refresh();
    }
    // Opens a new file tab and loads the bytes under a /tmp/ path that is only a name, since
    // nothing is written there. The sync lets the shell build that tab's widgets before the test
    // looks for them.
    EditorScreen::TabPtr openDocument(const QByteArray& bytes, const QString& name) {
        auto tab = screen->tabs().openForFile();
        tab->doc->open(bytes, name, "/tmp/" + name);
        sync();
        return tab;
    }

    // Neither pointer owns anything. screen points into the fixture's editor, and shell is a child
    // found in, or made for, that screen.
    EditorScreen* screen = nullptr;
    EditorShell* shell = nullptr;
};

// Builds a three-page PDF. Each page has a "Page n" line without the word, then four lines
// containing "needle", so a search finds 3 × 4 = 12 hits.
QByteArray twelveHits() {
    QList<testing_support::PdfPageSpec> pages;
    for (int p = 0; p < 3; ++p) {
        testing_support::PdfPageSpec page;
        page.lines << QStringLiteral("Page %1").arg(p + 1);
        for (int i = 0; i < 4; ++i) page.lines << QStringLiteral("line %1 with a needle in it").arg(i);
        pages << page;
    }
    return testing_support::makePdf(pages);
}

}  // namespace

// The search starts only after the debounce pause. The status shows a 1-based position, Enter
// steps forward, and Shift+Enter steps back, so the status goes 1, 2 and back to 1 of 12.
TEST_F(EditorShellTest, FindTwelveHitsAndStepWithEnter) {
    auto tab = openDocument(twelveHits(), "hay.pdf");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->viewer && tab->viewer->isReady(); }, 15000));
    shell->run(EditorCommand::openSearch);
    sync();
    DocumentSearchBar* bar = shell->searchBarOf(tab->id);
    ASSERT_NE(bar, nullptr);
    QTest::keyClicks(bar->field(), "needle");
    EXPECT_EQ(tab->searchResult, nullptr);  // not before the pause
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->searchResult && tab->searchResult->isFinished(); }, 15000));
    sync();
    EXPECT_EQ(bar->statusLabel()->text(), "1 of 12");
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(bar->statusLabel()->text(), "2 of 12");
    QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(bar->statusLabel()->text(), "1 of 12");

    // Closing forgets the query; reopening shows an empty field.
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    // Lets the Escape key's changes reach the tab state before the checks.
    sync();
    EXPECT_FALSE(tab->searchOpen);
    EXPECT_EQ(tab->searchQuery, "");
    shell->run(EditorCommand::openSearch);
    sync();
    ASSERT_NE(shell->searchBarOf(tab->id), nullptr);
    EXPECT_EQ(shell->searchBarOf(tab->id)->field()->text(), "");
}

// Three quick text changes must start one search, after the pause, with the last text "nee". It
// must run in the tab that was active while typing, even though another tab is activated before
// the pause ends.
TEST_F(EditorShellTest, TheDebouncedSearchRunsOnceInTheTabItWasTypedIn) {
    auto first = openDocument(twelveHits(), "a.pdf");
    auto second = openDocument(twelveHits(), "b.pdf");
    screen->tabs().activate(first.get());
    shell->run(EditorCommand::openSearch);
    sync();
    // Keeps the first tab's result from before typing, to prove the pause changed nothing until
    // the timer fired.
    const auto before = first->searchResult;
    shell->_onSearchChanged("n");
    shell->_onSearchChanged("ne");
    shell->_onSearchChanged("nee");
    screen->tabs().activate(second.get());  // within the pause
    sync();
    ASSERT_TRUE(screen->_searchDebounce && screen->_searchDebounce->isActive()) << "the pause is still running";
    EXPECT_EQ(screen->_searchDebounce->interval(), EditorShell::searchDebounceMs);
    EXPECT_EQ(first->searchResult, before);
    // Waits up to 3000 ms, so this only passes while searchDebounceMs stays well below that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->searchResult != nullptr; }, 3000));
    EXPECT_EQ(first->searchResult->text(), "nee");
    EXPECT_EQ(second->searchResult, nullptr);

    // Only spaces: the result goes and nothing is searched.
    screen->tabs().activate(first.get());
    // Text that is only spaces drops the current result at once and leaves no timer running.
    shell->_onSearchChanged("   ");
    EXPECT_EQ(first->searchResult, nullptr);
    EXPECT_FALSE(screen->_searchDebounce && screen->_searchDebounce->isActive()) << "no search is pending";
    // Lets any late timers or events run, so a search started after the fact would show up here.
    testing_support::settleEvents();
    EXPECT_EQ(first->searchResult, nullptr);
}

// The open version plus 31 commits makes 32 versions. The dialog keeps 30 rows and reports the
// other 2 as discarded. With Step 2 at row 0, row 3 is Step 5, which the toast names and which
// sets index() to 3.
TEST_F(EditorShellTest, HistoryDialogAfterThirtyOneCommitsRestoresARow) {
    auto tab = openDocument(testing_support::makeNumberedPdf(1), "doc.pdf");
    // The page count cycles 2, 3, 1, … so each commit stores different bytes.
    for (int i = 1; i <= 31; ++i) tab->doc->commit(testing_support::makeNumberedPdf(1 + i % 3), QStringLiteral("Step %1").arg(i));
    sync();
    QStringList dialogTexts;
    int rows = 0;
    // Scheduled before run, so it fires while the modal dialog is up. It reads the dialog's labels
    // and row count, then clicks row 3. An ASSERT failing here leaves only the lambda.
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<VersionHistoryDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (QLabel* label : dialog->findChildren<QLabel*>()) dialogTexts << label->text();
        rows = dialog->list()->count();
        QListWidget* list = dialog->list();
        // Item rectangles are in viewport coordinates, so the click goes to the viewport at the
        // row's center.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
    });
    shell->run(EditorCommand::versionHistory);
    ASSERT_TRUE(testing_support::waitUntil([&] { return tab->doc->index() == 3; }, 5000)) << "the row was restored";
    EXPECT_TRUE(dialogTexts.contains("2 older versions were discarded to stay inside the memory budget."));
    EXPECT_EQ(rows, 30);
    EXPECT_EQ(tab->doc->index(), 3);
    EXPECT_TRUE(toastMessages().contains("Restored: Step 5")) << toastMessages().join(" | ").toStdString();
}

// Search places with no entries make the outside tools unfindable. The welcome view then shows its
// notice, and the three rows that need the tools are disabled, while Compress stays usable.
TEST_F(EditorShellTest, SidebarAndWelcomeFollowTheToolSearch) {
    NativePdfService::setSearchPlacesForTesting(NativePdfService::SearchPlaces{std::nullopt, QString()});
    sync();
    EXPECT_NE(shell->welcome()->toolsNotice(), nullptr);
    openDocument(testing_support::makeNumberedPdf(2), "doc.pdf");
    for (const char* row : {"Export pages as PNG", "Redact selection...", "OCR (recognise text)"})
        EXPECT_FALSE(shell->sidebar()->tile(row)->isEnabled()) << row;
    EXPECT_TRUE(shell->sidebar()->tile("Compress")->isEnabled());

    NativePdfService::setSearchPlacesForTesting(std::nullopt);  // this machine's own tools
    sync();
    const ToolStatus tools = NativePdfService::status();
    // Compares against this machine's own status, so the test holds whether or not poppler and OCR
    // are installed.
    EXPECT_EQ(shell->sidebar()->tile("Export pages as PNG")->isEnabled(), tools.popplerAvailable);
    EXPECT_EQ(shell->sidebar()->tile("OCR (recognise text)")->isEnabled(), tools.ocrAvailable);
}

// The editor asks the host once at start-up whether a secret store is there
// (the store's answer comes from the host's worker thread); the assistant row
// needs that answer and a document.
TEST_F(EditorShellTest, AssistantRowFollowsTheSecretStoreAskedAtStartUp) {
    // Each pass builds its own messenger pair, fake store, host channel and editor on the stack.
    // All of them are destroyed at the end of the pass.
    for (const bool available : {true, false}) {
        SCOPED_TRACE(available ? "store available" : "no store");
        channel::BinaryMessenger hostEnd, appEnd;
        channel::BinaryMessenger::join(&hostEnd, &appEnd);
        auto store = std::make_unique<testing_support::FakeCredentialBackend>(true);
        store->isAvailable = available;
        // Keeps a pointer to the fake before ownership moves into the channel, so its recorded
        // calls can still be read.
        testing_support::FakeCredentialBackend* fake = store.get();
        host::CredentialsChannel credentials(&hostEnd, std::move(store));
        // Set before the editor is built, because the editor asks the store while it starts up.
        SecretStore::setMessenger(&appEnd);

        EditorScreen editor;
        auto* started = editor.findChild<EditorShell*>();
        ASSERT_NE(started, nullptr);
        auto tab = editor.tabs().openForFile();
        tab->doc->open(testing_support::makeNumberedPdf(1), "doc.pdf", "/tmp/doc.pdf");
        _SidebarTile* row = started->sidebar()->tile("Ask about this document...");
        // Waits for both the editor's answer and the fake's record of the call, because the answer
        // arrives from the host's worker thread.
        EXPECT_TRUE(QTest::qWaitFor([&] { return started->secretStoreAvailable == available && !fake->calls().isEmpty(); }, 5000));
        QCoreApplication::processEvents();
        editor.refresh();
        // Exactly one "available" call: opening a document and refreshing must not ask the store
        // again.
        EXPECT_EQ(fake->calls(), QStringList{"available"}) << "asked once";
        EXPECT_EQ(row->isEnabled(), available);
        EXPECT_EQ(row->toolTip(), available ? QString() : QStringLiteral("Needs a system secret store"));
        // Cleared so later passes and tests do not reach this pass's messenger after it is
        // destroyed.
        SecretStore::setMessenger(nullptr);
    }
}

// A row with no command only shows "Coming soon". Escape first disarms the placement mode and
// leaves the find bar open, and a second Escape closes the bar.
TEST_F(EditorShellTest, RowsWithoutACommandSayComingSoonAndEscapeDisarmsFirst) {
    auto tab = openDocument(testing_support::makeNumberedPdf(2), "doc.pdf");
    QTest::mouseClick(shell->sidebar()->tile("Signing certificates..."), Qt::LeftButton);
    EXPECT_TRUE(toastMessages().contains("Coming soon"));

    shell->run(EditorCommand::openSearch);
    // Sets a placement mode directly, so the first Escape has something to disarm.
    tab->mode = PlacementMode::note;
    sync();
    shell->run(EditorCommand::escape);
    sync();
    EXPECT_EQ(tab->mode, PlacementMode::none);
    EXPECT_TRUE(tab->searchOpen);
    shell->run(EditorCommand::escape);
    sync();
    EXPECT_FALSE(tab->searchOpen);

    // No document: opening the find bar does nothing.
    screen->tabs().open();
    sync();
    shell->run(EditorCommand::openSearch);
    EXPECT_FALSE(screen->tabs().active()->searchOpen);
}
