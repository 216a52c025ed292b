// Redaction from the editor: the selection, the warnings, the confirmation and
// the committed result, with the real tools; the confirmation is answered by the test.
#include "editor_command_fixture.h"
#include "services/pdf_service.h"
#include "support/await.h"
#include "support/redaction_fixtures.h"
#include "widgets/editor_commands.h"

using namespace vellumor;
using testing_support::await;
using testing_support::toastsOf;

namespace {

// Fixture that answers the redaction confirmation itself: every request is appended to `asked` and
// answered with `answer`, so tests can check both what the editor asked and what happens on yes or
// no.
class EditorRedactionTest : public testing_support::EditorCommandTest {
protected:
    // Confirmations in the order the editor asked for them; the warning cases expect it to stay
    // empty because they stop before asking.
    QList<RedactionConfirmation> asked;
    // Returned to the editor for each confirmation; false acts as the user cancelling.
    bool answer = true;

    void SetUp() override {
        EditorCommandTest::SetUp();
        // The hook captures `this`, so it reads the current `answer` on each call, and a test can
        // switch it to false midway.
        editor->services().confirmRedaction = [this](RedactionConfirmation what) {
            asked << what;
            return answer;
        };
    }
    // What the viewer would report for a selection on one page (0-based).
    void select(const EditorScreen::TabPtr& tab, const QString& text, QList<int> pages) {
        // The selection's page is the first listed page, and each listed page gets its own piece
        // with the same text and a fixed rectangle; passing {0, 1} therefore builds a selection
        // that spans two pages.
        tab->selectedText = text;
        tab->selectionPage = pages.first();
        tab->selectionPieces.clear();
        for (int page : pages) tab->selectionPieces << SelectedTextPiece{page, text, QRectF(10, 10, 50, 12)};
    }
};

}  // namespace

// The word is selected on one page, yet the confirmation names every page that contains it,
// 1-based (2 and 3), with two removed items, and the commit removes it from the whole file.
TEST_F(EditorRedactionTest, RemovesTheWordEverywhereAfterNamingEveryPage) {
    auto tab = open(testing_support::documentHidingEverywhere("Zanzibar"));
    // Waits for the first inspection, so the later drop of the annotation count to zero comes from
    // the re-inspection after the commit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->info.has_value(); }, 10000));
    select(tab, "Zanzibar", {1});
    runAndWait(EditorCommand::redactSelection);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].selectedText, "Zanzibar");
    EXPECT_EQ(asked[0].pages, (QList<int>{2, 3}));
    EXPECT_EQ(asked[0].removedItems, 2);
    EXPECT_EQ(toastsOf(ToastKind::success), QStringList{"Removed from pages 2 and 3. Save to keep it."});
    // The opened file is version one, so exactly one new version means the redaction was committed
    // once.
    ASSERT_EQ(tab->doc->versionCount(), 2);
    EXPECT_EQ(tab->doc->versions().last().label(), "Redact");
    EXPECT_FALSE(PdfService::extractText(*tab->doc->bytes()).contains("Zanzibar"));
    // The removed note and field leave the annotation count.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->info && tab->info->annotationCount == 0; }, 10000));
    EXPECT_FALSE(tab->busy);
    // Undo brings the text back until the file is saved.
    editor->_undo();
    // Undo restores the earlier bytes, so the word is extractable again.
    EXPECT_TRUE(PdfService::extractText(*tab->doc->bytes()).contains("Zanzibar"));
}

// Each case must stop with one toast of the given kind, without asking for confirmation and
// without leaving the tab busy; a final step then shows that a declined confirmation commits
// nothing.
TEST_F(EditorRedactionTest, WarnsBeforeAskingAndCancelChangesNothing) {
    auto tab = open(testing_support::makeNumberedPdf(3));
    struct Case {
        const char* what;
        std::function<void()> prepare;
        ToastKind kind;
        QString message;
    };
    const QList<Case> cases = {
        {"no selection", [&] { tab->selectedText.reset(); tab->selectionPage.reset(); tab->selectionPieces.clear(); },
         ToastKind::warning, "Select the text you want removed first."},
        {"two pages", [&] { select(tab, "Page", {0, 1}); }, ToastKind::warning, "Select text on one page at a time."},
        {"only spaces", [&] { select(tab, "   ", {2}); }, ToastKind::warning,
         "That selection could not be located on page 3."},
        {"not in the text", [&] { select(tab, "Mombasa", {1}); }, ToastKind::warning,
         "That selection could not be located on page 2."},
        {"without poppler", [&] { select(tab, "Page 2", {1}); testing_support::hideTools(); }, ToastKind::error,
         "Redaction needs poppler, which renders the page. Install poppler and make sure it is on your PATH, or run "
         "scripts/bundle_native_tools.ps1 before packaging."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppToast::dismissAll();
        c.prepare();
        // The command is awaited directly so its toast is checked right after that case.
        await(editor->_redactSelection());
        EXPECT_EQ(toastsOf(c.kind), QStringList{c.message});
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_FALSE(tab->busy);
        // Clears the tool search override after every case; this matters after the last case,
        // which hides the tools before the cancel check below.
        NativePdfService::setSearchPlacesForTesting(std::nullopt);
    }
    AppToast::dismissAll();
    // The user declines this time: the editor asks once, adds no version and shows no toast.
    answer = false;
    select(tab, "Page 2", {1});
    await(editor->_redactSelection());
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(tab->doc->versionCount(), 1);
    EXPECT_EQ(AppToast::count(), 0);
}

// When the word also appears in a page image, the redaction is refused as a whole: one error
// toast, no new version, and the tab is no longer busy.
TEST_F(EditorRedactionTest, AWordAlsoInAPictureIsRefusedAndTheHistoryStays) {
    auto tab = open(testing_support::documentWithWordInTextAndPicture("Zanzibar"));
    select(tab, "Zanzibar", {0});
    runAndWait(EditorCommand::redactSelection);
    EXPECT_EQ(toastsOf(ToastKind::error),
              QStringList{"Nothing was redacted because “Zanzibar” would still be in the picture of page 1."});
    EXPECT_EQ(tab->doc->versionCount(), 1);
    EXPECT_FALSE(tab->busy);
}
