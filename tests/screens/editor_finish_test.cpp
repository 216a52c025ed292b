// The finish commands (watermark, compress, protect) end to end with the real
// PDF operations; the dialogs are answered by the test.
#include "editor_command_fixture.h"
#include "services/pdf_service.h"
#include "support/await.h"
#include "widgets/editor_commands.h"

using namespace vellumor;
using testing_support::await;
using testing_support::toastsOf;

namespace {

// Fixture that adds scripted answers for the watermark and password dialogs to the shared command
// fixture. An empty optional plays the part of a dismissed dialog.
class EditorFinishTest : public testing_support::EditorCommandTest {
protected:
    std::optional<WatermarkResult> watermarkAnswer;
    std::optional<PasswordResult> passwordAnswer;
    // Counts every call to the watermark prompt, dismissals included, so a test can prove the
    // dialog was still asked when nothing changed.
    int watermarkRequests = 0;

    void SetUp() override {
        EditorCommandTest::SetUp();
        // The lambdas capture this and read the answer fields at call time, so a test can change
        // watermarkAnswer or passwordAnswer between commands without re-installing them.
        editor->services().askWatermark = [this] {
            ++watermarkRequests;
            return watermarkAnswer;
        };
        editor->services().askPassword = [this] { return passwordAnswer; };
    }
    // Bytes the library cannot read; the viewer's own complaint is out of the way.
    EditorScreen::TabPtr openBroken() {
        // The header looks valid but the rest is not a document. The 3-second wait lets the viewer
        // raise its own error toast, and clearing it means later counts see only the command's
        // toasts.
        auto tab = open("%PDF-1.7\nnot really a document", "broken.pdf", false);
        QTest::qWaitFor([] { return AppToast::count() > 0; }, 3000);
        AppToast::dismissAll();
        return tab;
    }
};

}  // namespace

TEST_F(EditorFinishTest, WatermarkDrawsTheChosenTextOnEveryPage) {
    auto tab = open(testing_support::makeNumberedPdf(2));
    watermarkAnswer = WatermarkResult{"Draft", 30};
    runAndWait(EditorCommand::addWatermark);
    EXPECT_EQ(toastsOf(ToastKind::success), QStringList{"Add watermark — done"});
    EXPECT_EQ(tab->doc->versions().last().label(), "Add watermark");
    // Every page's extracted text must contain the chosen text, so a watermark drawn on only the
    // first page fails.
    for (const QString& page : testing_support::pageTexts(*tab->doc->bytes())) EXPECT_TRUE(page.contains("Draft"));

    // Dismissed: nothing happens.
    AppToast::dismissAll();
    // With the answer reset, the dialog returns nothing. The counter still reaches 2, so it was
    // asked. The version count stays at 2 (opened plus watermark) and no toast appears.
    watermarkAnswer.reset();
    await(editor->_addWatermark());
    EXPECT_EQ(watermarkRequests, 2);
    EXPECT_EQ(tab->doc->versionCount(), 2);
    EXPECT_EQ(AppToast::count(), 0);
}

// Worked from the table: 2500000 to 2000000 saves 500000/2500000 = 20%, and the sizes are shown as
// 2.4 and 1.9 MB (1024-based units). 3000 to 1999 saves 33.4%, rounded to 33. 1000 B stays in
// bytes, and its 0.1% saving rounds to 0%. An equal or larger result gives the fixed "already
// compressed" text.
TEST(CompressionReport, GivesBothSizesAndTheRoundedSaving) {
    const struct {
        qint64 before, after;
        QString report;
    } cases[] = {
        {2500000, 2000000, "Compressed: 2.4 MB → 1.9 MB (20% smaller)"},
        {900, 900, "Already compressed as far as it goes."},
        {900, 950, "Already compressed as far as it goes."},
        {3000, 1999, "Compressed: 3 KB → 2 KB (33% smaller)"},
        {1000, 999, "Compressed: 1000 B → 999 B (0% smaller)"},
    };
    for (const auto& c : cases) EXPECT_EQ(EditorScreen::_compressionReport(c.before, c.after), c.report);
}

TEST_F(EditorFinishTest, CompressingReportsTheSizesAfterItsSuccessAndNothingAfterAFailure) {
    // Ten pages that repeat the same filler compress well.
    auto tab = open(testing_support::makeNumberedPdf(10, 40));
    // Both sizes come straight from the tab's bytes around the command, so the info toast must
    // match the report for exactly these two numbers.
    const qint64 before = tab->doc->bytes()->size();
    await(editor->_compress());
    const qint64 after = tab->doc->bytes()->size();
    // ASSERT stops here if the filler did not shrink, because the expected report would then be
    // the "already compressed" text.
    ASSERT_LT(after, before);
    EXPECT_EQ(toastsOf(ToastKind::success), QStringList{"Compress — done"});
    EXPECT_EQ(toastsOf(ToastKind::info), QStringList{EditorScreen::_compressionReport(before, after)});

    // Bytes the library cannot read: only the error.
    AppToast::dismissAll();
    auto broken = openBroken();
    await(editor->_compress());
    EXPECT_EQ(toastsOf(ToastKind::error).size(), 1);
    EXPECT_TRUE(toastsOf(ToastKind::info).isEmpty());
    // A failed compress adds no version: the count stays at the single version from opening.
    EXPECT_EQ(broken->doc->versionCount(), 1);
}

TEST_F(EditorFinishTest, ProtectingSetsTheViewerPasswordAndUndoingClearsIt) {
    auto tab = open(testing_support::makeNumberedPdf(2));
    // The dialog's scripted result carries the password "secret1". The viewer must later reuse it
    // without prompting.
    passwordAnswer = PasswordResult{"secret1", true, false};
    runAndWait(EditorCommand::protect);
    EXPECT_EQ(toastsOf(ToastKind::success), QStringList{"Protected. Save the file to keep the encryption."});
    EXPECT_EQ(tab->viewerPassword, "secret1");
    EXPECT_EQ(tab->protectedAtVersion, 1);
    EXPECT_TRUE(PdfService::isPasswordProtected(*tab->doc->bytes()));
    // The viewer opens the encrypted version with the password, without asking.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->viewer->isReady() && tab->doc->pageCount() == 2; }, 10000));

    // Undo restores the unencrypted bytes. Both tab fields must be cleared with them, or the
    // viewer would keep sending a password the document no longer needs.
    editor->_undo();
    EXPECT_FALSE(tab->viewerPassword.has_value());
    EXPECT_FALSE(tab->protectedAtVersion.has_value());
    EXPECT_FALSE(PdfService::isPasswordProtected(*tab->doc->bytes()));
}

TEST_F(EditorFinishTest, AFailedProtectionKeepsThePasswordTheTabNeededBefore) {
    // The broken bytes make protection fail. The tab is given an earlier password so the test can
    // check it is not overwritten by the attempted one.
    auto tab = openBroken();
    tab->viewerPassword = "older";
    passwordAnswer = PasswordResult{"secret1", true, true};
    await(editor->_protect());
    EXPECT_EQ(toastsOf(ToastKind::error).size(), 1);
    EXPECT_EQ(tab->viewerPassword, "older");
    EXPECT_FALSE(tab->protectedAtVersion.has_value());
    // Only the opened version exists, so the failure produced no version.
    EXPECT_EQ(tab->doc->versionCount(), 1);

    // A dismissed dialog changes nothing either.
    passwordAnswer.reset();
    // With no answer the command must return before touching the tab's password.
    await(editor->_protect());
    EXPECT_EQ(tab->viewerPassword, "older");
}
