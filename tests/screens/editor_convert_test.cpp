// The convert commands end to end: real PDF operations, pdftoppm and
// tesseract; the dialogs and choosers are answered by the test.
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>

#include "editor_command_fixture.h"
#include "services/pdf_service.h"
#include "support/await.h"
#include "widgets/busy_overlay.h"
#include "widgets/editor_commands.h"

using namespace vellumor;
using testing_support::await;
using testing_support::toastsOf;

namespace {

// The tail shared by every missing-tool error; arg fills %1 with the tool's name, so the tests
// below build the exact expected sentence, e.g. "Exporting images needs poppler. " followed by
// this text with "poppler" in place.
const QString hint = QStringLiteral(
    "Install %1 and make sure it is on your PATH, or run scripts/bundle_native_tools.ps1 before packaging.");

// One page without any text: what a scan looks like to text extraction.
QByteArray scanLike() { return testing_support::makePdf({testing_support::PdfPageSpec{}}); }

// Replaces the form, text and OCR dialogs with recorders: each call is logged, and the answer
// returned is whatever the test put in formAnswer or ocrAnswer beforehand, where an empty optional
// plays a cancelled dialog.
class EditorConvertTest : public testing_support::EditorCommandTest {
protected:
    // One entry per form dialog opened, holding the fields it was offered.
    QList<QList<FormFieldInfo>> formRequests;
    std::optional<FormResult> formAnswer;
    QList<std::pair<QString, QString>> shownTexts;  // (title, text)
    // Parallel to shownTexts: the active tab's busy flag at the moment each text was shown.
    QList<bool> busyWhileShown;
    QList<QStringList> ocrRequests;
    // Empty means the OCR dialog was cancelled; otherwise the options the command runs with.
    std::optional<OcrOptions> ocrAnswer;

    void SetUp() override {
        EditorCommandTest::SetUp();
        // The lambdas capture this; the fixture's TearDown destroys the editor before these
        // members go away.
        editor->services().askForm = [this](QList<FormFieldInfo> fields) {
            formRequests << fields;
            return formAnswer;
        };
        editor->services().showText = [this](QString text, QString title) {
            shownTexts << std::pair{title, text};
            // _tab() is read at show time, so this records whether the command still holds the tab
            // busy while its result is on screen.
            busyWhileShown << editor->_tab()->busy;
        };
        editor->services().askOcr = [this](QStringList languages) {
            ocrRequests << languages;
            return ocrAnswer;
        };
    }
};

}  // namespace

// Three fields: a text field, a checkbox and a read-only text field (the trailing true). The
// answer also writes to the read-only one, which must be ignored.
TEST_F(EditorConvertTest, FillingAFormCommitsTheValuesUnderTheLabelOfTheChoice) {
    using Spec = testing_support::FormFieldSpec;
    const QByteArray form = testing_support::makeFormPdf(
        {Spec{Spec::text, "name", "Ann"}, Spec{Spec::checkbox, "agree", ""}, Spec{Spec::text, "id", "A-1", true}});
    // Each pass opens a fresh tab and closes it at the end, so the version count starts from one
    // and the toasts and dialog requests belong to this pass only.
    for (bool flatten : {false, true}) {
        SCOPED_TRACE(flatten ? "flatten" : "keep fields");
        AppToast::dismissAll();
        formRequests.clear();
        auto tab = open(form);
        FormResult answer;
        answer.textValues = {{"name", "Bea"}, {"id", "changed"}};
        answer.checkValues = {{"agree", true}};
        answer.flatten = flatten;
        formAnswer = answer;
        runAndWait(EditorCommand::fillForm);
        ASSERT_EQ(formRequests.size(), 1);
        // The dialog is offered all three fields, the read-only one included.
        EXPECT_EQ(formRequests[0].size(), 3);
        const QString label = flatten ? "Fill and flatten form" : "Fill form";
        EXPECT_EQ(toastsOf(ToastKind::success), QStringList{label + " — done"});
        // One version from opening plus one commit named after the command, so the label tells
        // which choice was taken.
        ASSERT_EQ(tab->doc->versionCount(), 2);
        EXPECT_EQ(tab->doc->versions().last().label(), label);
        const QList<FormFieldInfo> after = PdfService::describeFormFields(*tab->doc->bytes());
        // Flattening removes the fields and leaves the chosen value as page text; keeping them
        // leaves the values in the fields.
        if (flatten) {
            EXPECT_TRUE(after.isEmpty());
            EXPECT_TRUE(PdfService::extractText(*tab->doc->bytes()).contains("Bea"));
        } else {
            ASSERT_EQ(after.size(), 3);
            EXPECT_EQ(after[0].value, "Bea");
            // A ticked checkbox reads back as the text "true".
            EXPECT_EQ(after[1].value, "true");
            EXPECT_EQ(after[2].value, "A-1") << "a read-only field is not written";
        }
        EXPECT_FALSE(tab->busy);
        editor->tabs().close(tab.get());
    }
}

// A page without fields warns before any dialog, so formRequests stays empty.
TEST_F(EditorConvertTest, FormCommandWarnsWithoutFieldsAndChangesNothingWhenCancelled) {
    auto tab = open(testing_support::makeNumberedPdf(1));
    runAndWait(EditorCommand::fillForm);
    EXPECT_EQ(toastsOf(ToastKind::warning), QStringList{"This PDF has no fillable form fields."});
    EXPECT_TRUE(formRequests.isEmpty());

    AppToast::dismissAll();
    auto formTab = open(testing_support::makeFormPdf({testing_support::FormFieldSpec{}}));
    // With no answer set, the dialog acts as cancelled; awaiting _fillForm directly runs the
    // command to its end without waiting for a toast, since none should come.
    formAnswer.reset();
    await(editor->_fillForm());
    EXPECT_EQ(formRequests.size(), 1);
    EXPECT_EQ(formTab->doc->versionCount(), 1);
    EXPECT_EQ(AppToast::count(), 0);
    EXPECT_FALSE(formTab->busy);
}

// The umlauts check that text survives extraction, display and export without losing its encoding.
TEST_F(EditorConvertTest, ExtractedTextIsShownWhileBusyAndExportedAsUtf8) {
    auto tab = open(testing_support::makePdf({testing_support::PdfPageSpec{{595, 842}, {"Grüße aus Köln", "Zeile zwei"}}}),
                    "Brief.pdf");
    await(editor->_extractText());
    ASSERT_EQ(shownTexts.size(), 1);
    EXPECT_EQ(shownTexts[0].first, "Extracted text");
    EXPECT_TRUE(shownTexts[0].second.contains("Grüße aus Köln"));
    EXPECT_EQ(busyWhileShown, QList<bool>{true}) << "the busy state lasts while the text is shown";
    EXPECT_FALSE(tab->busy);

    // The scripted chooser reports this path as written; the success toast shows it shortened to
    // its last two parts.
    files->savedPath = "/home/user/letters/2024/Brief.txt";
    await(editor->_exportText());
    EXPECT_EQ(files->saveRequests, 1);
    // The suggested name comes from the document's name "Brief.pdf" with the extension swapped for
    // txt.
    EXPECT_EQ(files->saveName, "Brief.txt");
    EXPECT_EQ(files->saveExtension, "txt");
    EXPECT_EQ(files->saveTitle, "Export text");
    EXPECT_TRUE(files->savedBytes.contains(QString("Grüße aus Köln").toUtf8()));
    EXPECT_FALSE(files->savedBytes.startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
    EXPECT_EQ(toastsOf(ToastKind::success), QStringList{"Text exported to .../2024/Brief.txt"});

    // Cancelling the save says nothing.
    AppToast::dismissAll();
    // An empty answer from the chooser is a cancelled save.
    files->savedPath.reset();
    await(editor->_exportText());
    EXPECT_EQ(AppToast::count(), 0);
    EXPECT_FALSE(tab->busy);
}

// Both commands find no text; export warns before asking for a path, so the chooser is never
// called and nothing is shown.
TEST_F(EditorConvertTest, ADocumentWithoutTextWarnsAndOffersNoSaveDialog) {
    auto tab = open(scanLike());
    await(editor->_extractText());
    await(editor->_exportText());
    EXPECT_EQ(toastsOf(ToastKind::warning),
              (QStringList{"No selectable text found. If this is a scan, use OCR instead.",
                           "There is no selectable text to export."}));
    EXPECT_TRUE(shownTexts.isEmpty());
    EXPECT_EQ(files->saveRequests, 0);
    EXPECT_FALSE(tab->busy);
}

// Exporting twice into the same folder: the second run adds " (2)" to each name instead of
// replacing the first run's pictures.
TEST_F(EditorConvertTest, ExportingPagesNamesThemAfterTheDocumentAndNeverOverwrites) {
    QTemporaryDir out;
    files->folder = out.path();
    auto tab = open(testing_support::makeNumberedPdf(2), "Invoice.pdf");
    await(editor->_exportImages());
    await(editor->_exportImages());
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"Invoice_001 (2).png", "Invoice_001.png", "Invoice_002 (2).png", "Invoice_002.png"}))
        << AppToast::cards().size() << " " << toastsOf(ToastKind::error).join("|").toStdString();
    // At 150 dpi, a width of 1240 pixels corresponds to a page 595.2 points wide (1240 × 72 /
    // 150).
    EXPECT_EQ(QImage(out.filePath("Invoice_001.png")).width(), 1240) << "150 dpi";
    const QString shortFolder = EditorScreen::_shortPath(out.path());
    // The temporary folder differs per run, so the expected toast is built with the same
    // shortening the editor uses.
    EXPECT_EQ(toastsOf(ToastKind::success), QStringList{QString("2 pages exported to %1").arg(shortFolder)});
    EXPECT_FALSE(tab->busy);
    // Progress is cleared once the export ends, so the overlay does not keep a stale count.
    EXPECT_FALSE(tab->busyProgress.has_value());
}

// With the tools hidden the command refuses before asking for a folder; then the default search
// places are restored and the chooser is made to throw, whose message follows the fixed prefix.
TEST_F(EditorConvertTest, PageExportRefusesWithoutPopplerAndReportsAFailingFolderChooser) {
    auto tab = open(testing_support::makeNumberedPdf(1));
    testing_support::hideTools();
    await(editor->_exportImages());
    EXPECT_EQ(toastsOf(ToastKind::error), QStringList{"Exporting images needs poppler. " + hint.arg("poppler")});
    EXPECT_EQ(files->folderRequests, 0);

    AppToast::dismissAll();
    NativePdfService::setSearchPlacesForTesting(std::nullopt);
    files->folderFails = true;
    await(editor->_exportImages());
    EXPECT_EQ(toastsOf(ToastKind::error), QStringList{"The folder chooser is unavailable. No desktop portal."});
    EXPECT_FALSE(tab->busy);
}

// _exportImages is started without await; its coroutine runs while qWaitFor spins the event loop,
// letting the test act in the middle of the export.
TEST_F(EditorConvertTest, CancellingThePageExportStopsItAndLeavesNoPictures) {
    QTemporaryDir out;
    files->folder = out.path();
    auto tab = open(testing_support::makeNumberedPdf(40, 30));
    editor->_exportImages();
    // Cancel as soon as pdftoppm reported its first page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->busyProgress.value_or(0) > 0; }, 30000));
    // refresh brings the overlay up to date with the tab's busy state before its cancel button is
    // checked.
    editor->refresh();
    ASSERT_TRUE(editor->busyOverlay()->cancelButton()->isVisible());
    EXPECT_TRUE(editor->busyOverlay()->message().startsWith("Writing page ")) << editor->busyOverlay()->message().toStdString();
    QTest::mouseClick(editor->busyOverlay()->cancelButton(), Qt::LeftButton);
    waitForToast();
    EXPECT_EQ(toastsOf(ToastKind::error), QStringList{"Export cancelled."});
    // Nothing is left in the folder, not even pages written before the cancel.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(tab->busy);
    // The cancel flag is reset, so the next command on this tab is not cancelled at once.
    EXPECT_FALSE(tab->cancelRequested);
}

// The recognised text comes from rendered pages, so the check looks for a word that was drawn on
// the page.
TEST_F(EditorConvertTest, OcrReadsTheRenderedPagesInTheChosenLanguage) {
    auto tab = open(testing_support::makePdf({testing_support::PdfPageSpec{{595, 842}, {"Quarterly budget review"}}}));
    ocrAnswer = OcrOptions{"eng", 200};
    await(editor->_runOcr());
    ASSERT_EQ(ocrRequests.size(), 1);
    EXPECT_TRUE(ocrRequests[0].contains("eng"));
    ASSERT_EQ(shownTexts.size(), 1);
    EXPECT_EQ(shownTexts[0].first, "Recognised text (OCR)");
    EXPECT_TRUE(shownTexts[0].second.contains("budget")) << shownTexts[0].second.toStdString();
    EXPECT_FALSE(tab->busy);

    // A blank page: nothing recognised is a warning; a cancelled dialog does nothing.
    auto blank = open(scanLike());
    await(editor->_runOcr());
    EXPECT_EQ(toastsOf(ToastKind::warning), QStringList{"No text was recognised in this document."});
    ocrAnswer.reset();
    AppToast::dismissAll();
    await(editor->_runOcr());
    EXPECT_EQ(AppToast::count(), 0);
    EXPECT_FALSE(blank->busy);
}

// Waiting for the "Reading page" message puts the cancel inside the recognition stage rather than
// the rendering stage.
TEST_F(EditorConvertTest, OcrCancelStopsBeforeTheNextPageAndWithoutTesseractNothingIsAsked) {
    auto tab = open(testing_support::makeNumberedPdf(4, 10));
    ocrAnswer = OcrOptions{"eng", 120};
    editor->_runOcr();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->busyMessage.startsWith("Reading page"); }, 60000));
    editor->refresh();
    QTest::mouseClick(editor->busyOverlay()->cancelButton(), Qt::LeftButton);
    waitForToast();
    EXPECT_EQ(toastsOf(ToastKind::error), QStringList{"OCR cancelled."});
    EXPECT_TRUE(shownTexts.isEmpty());
    EXPECT_FALSE(tab->busy);
    EXPECT_FALSE(tab->busyProgress.has_value());
    EXPECT_FALSE(tab->cancelRequested);

    AppToast::dismissAll();
    ocrRequests.clear();
    // With tesseract hidden the command fails before the language dialog, so no request is
    // recorded.
    testing_support::hideTools();
    await(editor->_runOcr());
    EXPECT_EQ(toastsOf(ToastKind::error), QStringList{"OCR needs Tesseract. " + hint.arg("tesseract")});
    EXPECT_TRUE(ocrRequests.isEmpty());
}
