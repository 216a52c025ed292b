// Opening, saving, printing and closing as the user does it: the host's
// command-line paths, dropped files, Save with and without a path, a save
// that cannot be written, printing, and the unsaved-changes question on a
// tab and on the window.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "platform/print_service.h"
#include "screens/editor_screen.h"
#include "base/memory_budget.h"
#include "services/file_io.h"
#include "services/user_error.h"
#include "support/await.h"
#include "support/editor_fixture.h"
#include "support/hostile_files.h"
#include "support/fake_window.h"
#include "support/pdf_factory.h"
#include "widgets/app_toast.h"
#include "widgets/toast_card.h"
#include "widgets/unsaved_changes_dialog.h"

using namespace vellumor;
using testing_support::FakePrinter;
using testing_support::FakeFiles;
using testing_support::toastMessages;

namespace {

// Answers the unsaved-changes questions as they appear, one button each, in
// order: a question is answered once, and the next answer waits for the next one.
void answerQuestions(QStringList buttons, int* asked = nullptr) {
    // The timer has no parent; it deletes itself once the last answer is taken and keeps polling
    // until then.
    QTimer* poll = new QTimer;
    // The timer fires every 10 ms while a dialog stays modal until the click is handled, so the
    // last answered dialog is kept to avoid answering it twice and using up the next button; the
    // shared_ptr lets every copy of the lambda see it.
    auto answered = std::make_shared<QPointer<UnsavedChangesDialog>>();
    QObject::connect(poll, &QTimer::timeout, [poll, buttons, asked, answered]() mutable {
        auto* dialog = qobject_cast<UnsavedChangesDialog*>(QApplication::activeModalWidget());
        // Nothing to do yet: either no question is open or it is the one already answered.
        if (!dialog || dialog == answered->data()) return;
        *answered = dialog;
        if (asked) ++*asked;
        // buttons is the lambda's own copy (hence mutable), so each question takes the next answer
        // in order.
        const QString button = buttons.takeFirst();
        // deleteLater runs after this slot returns, so the click below still happens.
        if (buttons.isEmpty()) poll->deleteLater();
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == button) QTest::mouseClick(b, Qt::LeftButton);
    });
    poll->start(10);
}
void answerNextQuestion(const QString& button, int* asked = nullptr) { answerQuestions({button}, asked); }

// The question was answered and whatever the answer set off has run.
bool questionSettled() {
    // Returns false if a dialog is still up after 5 s; settling afterwards lets the answer's
    // consequences, such as closing or activating a tab, run before the caller asserts.
    const bool gone = testing_support::waitUntil([] { return !QApplication::activeModalWidget(); }, 5000);
    testing_support::settleEvents();
    return gone;
}

QString writeFile(const QString& path, const QByteArray& bytes) {
    // Returns the path so a file can be written and handed on in one expression.
    writeFileReplacingNow(path, bytes);
    return path;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as an empty array, which tests compare against.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Plays the host: two joined messengers carry method calls between a host channel owned by the
// test and the editor.
struct EditorFilesTest : testing_support::EditorFixture {
    QTemporaryDir folder;
    channel::BinaryMessenger hostEnd;
    channel::BinaryMessenger appEnd;
    std::unique_ptr<channel::MethodChannel> hostChannel;
    std::shared_ptr<FakeFiles> files = std::make_shared<FakeFiles>();
    std::shared_ptr<FakePrinter> printer = std::make_shared<FakePrinter>();

    // The editor as the host starts it; the host answers "ready" with `paths`.
    void start(QStringList paths = {}) {
        // Joining makes messages sent on one end arrive at the other.
        channel::BinaryMessenger::join(&hostEnd, &appEnd);
        hostChannel = std::make_unique<channel::MethodChannel>(QStringLiteral("vellumor/open_file"), &hostEnd);
        // The editor asks the host for "ready" and receives the startup paths as the answer; any
        // other method is reported as not implemented.
        hostChannel->setMethodCallHandler(
            [paths](const channel::MethodCall& call, std::unique_ptr<channel::MethodResult> result) {
                if (call.method == QLatin1String("ready"))
                    result->success(QVariant(paths));
                else
                    result->notImplemented();
            });
        // Services are swapped in after creation but before the editor is shown, so the startup
        // open already uses the fakes.
        createEditor(AppHost{&window, &appEnd});
        editor->services().files = files;
        editor->services().printer = printer;
        editor->services().renderThumbnails = {};
        showEditor();
    }
    QString pdf(const QString& name, int pages) { return writeFile(folder.filePath(name), testing_support::makeNumberedPdf(pages)); }
    // Counts tabs with a document that are no longer busy; the wait needs exactly count of them,
    // within 10 s.
    bool waitForDocuments(int count) {
        return QTest::qWaitFor([&] {
            int loaded = 0;
            for (const auto& tab : editor->tabs().tabs()) loaded += tab->hasDocument() && !tab->busy;
            return loaded == count;
        }, 10000);
    }
};

}  // namespace

// Two startup paths: the first fills the empty starting tab, the second opens a new tab and
// becomes active.
TEST_F(EditorFilesTest, PathsFromTheCommandLineOpenEachInItsOwnTabThenTheWindowAsksBeforeLosingEdits) {
    const QString a = pdf("a.pdf", 1);
    const QString b = pdf("b.pdf", 3);
    const QByteArray aOnDisk = readFile(a);
    start({a, b});
    ASSERT_TRUE(waitForDocuments(2));
    auto tabs = editor->tabs().tabs();
    ASSERT_EQ(tabs.size(), 2) << "the first file reuses the starting tab";
    EXPECT_EQ(tabs[0]->doc->fileName(), "a.pdf");
    EXPECT_EQ(tabs[1]->doc->path(), b);
    EXPECT_EQ(editor->tabs().activeIndex(), 1) << "the last one opened is active";
    EXPECT_FALSE(tabs[0]->doc->dirty()) << "opened from a file: clean";
    EXPECT_TRUE(toastMessages(ToastKind::success).contains("a.pdf opened · 1 pages"));
    EXPECT_TRUE(toastMessages(ToastKind::success).contains("b.pdf opened · 3 pages"));

    // The host can hand over more files later.
    const QString c = pdf("c.pdf", 2);
    // The host calls "open" later with one more path, which opens in a third tab.
    testing_support::await(hostChannel->invokeMethod(QStringLiteral("open"), QVariant(QStringList{c})));
    ASSERT_TRUE(waitForDocuments(3));

    // Only the first tab is dirty, and the second one is made active, so the close must switch to
    // the tab it asks about.
    tabs[0]->doc->commit(testing_support::makeNumberedPdf(2), "Edit");
    editor->tabs().activate(tabs[1].get());
    int asked = 0;
    answerNextQuestion("Cancel", &asked);
    // Cancel: the window survives and the dirty tab is left showing. Discard: the window is
    // destroyed after the only question, and nothing is written to disk.
    editor->onWindowClose();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 5000));
    ASSERT_TRUE(questionSettled());
    EXPECT_EQ(window.destroyed, 0) << "Cancel keeps the window open";
    EXPECT_EQ(editor->tabs().active(), tabs[0]) << "the tab asked about is shown";

    answerNextQuestion("Discard", &asked);
    editor->onWindowClose();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.destroyed == 1; }, 5000));
    EXPECT_EQ(asked, 2) << "clean tabs are never asked about";
    EXPECT_EQ(readFile(a), aOnDisk) << "Discard writes nothing";
}

// Both tabs are dirty: the first is discarded, the second question is cancelled, and the close
// stops there with the second tab shown.
TEST_F(EditorFilesTest, TheWindowAsksAboutEveryDirtyTabAndStopsAtTheFirstCancel) {
    start({pdf("a.pdf", 1), pdf("b.pdf", 1)});
    ASSERT_TRUE(waitForDocuments(2));
    for (const auto& tab : editor->tabs().tabs()) tab->doc->commit(testing_support::makeNumberedPdf(2), "Edit");
    int asked = 0;
    answerQuestions({"Discard", "Cancel"}, &asked);
    editor->onWindowClose();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 2; }, 5000));
    ASSERT_TRUE(questionSettled());
    EXPECT_EQ(window.destroyed, 0);
    EXPECT_EQ(editor->tabs().activeIndex(), 1) << "the second tab stays shown after its Cancel";
}

// A document with a path saves to it silently; after a commit that names a new document the next
// save goes through the chooser with that name suggested.
TEST_F(EditorFilesTest, SaveWritesToTheOpenedPathWithoutAskingAndAsksForADerivedDocument) {
    const QString path = pdf("report.pdf", 1);
    start({path});
    ASSERT_TRUE(waitForDocuments(1));
    auto tab = editor->tabs().active();
    const QByteArray edited = testing_support::makeNumberedPdf(4);
    tab->doc->commit(edited, "Edit");
    EXPECT_TRUE(testing_support::await(editor->_save()));
    EXPECT_EQ(files->saves, 0) << "no dialog for a document with a path";
    EXPECT_EQ(readFile(path), edited);
    EXPECT_FALSE(tab->doc->dirty());
    EXPECT_TRUE(toastMessages(ToastKind::success).contains("Saved to " + EditorScreen::_shortPath(path)));

    // A command that produced a new document clears the path: the next save asks.
    tab->doc->commit(testing_support::makeNumberedPdf(2), "Extract 2 pages", QStringLiteral("report_pages.pdf"));
    // saveTo is the chooser's answer; when it is empty the chooser cancels.
    files->saveTo = folder.filePath("chosen.pdf");
    EXPECT_TRUE(testing_support::await(editor->_save()));
    EXPECT_EQ(files->saves, 1);
    EXPECT_EQ(files->suggested, "report_pages.pdf");
    EXPECT_EQ(tab->doc->path(), folder.filePath("chosen.pdf"));
    EXPECT_EQ(tab->doc->fileName(), "report_pages.pdf") << "Save as keeps the tab label";
    EXPECT_EQ(testing_support::pageTexts(readFile(folder.filePath("chosen.pdf"))).size(), 2);

    // Cancelling the dialog saves nothing and reports it.
    tab->doc->commit(testing_support::makeNumberedPdf(3), "Edit", QStringLiteral("other.pdf"));
    // With no answer the chooser cancels, _save returns false and the edit stays unsaved.
    files->saveTo.reset();
    EXPECT_FALSE(testing_support::await(editor->_save()));
    EXPECT_TRUE(tab->doc->dirty());
}

// The target can be read but not written, so the save fails whatever the user's rights.
TEST_F(EditorFilesTest, AFailedWriteKeepsTheFileAndMakesTheFailureVisible) {
    // A place nobody may write to, not even an administrator: the proc file system.
    const QString target = QStringLiteral("/proc/version");
    const QByteArray original = readFile(target);
    ASSERT_FALSE(original.isEmpty());
    start();
    auto tab = editor->tabs().active();
    tab->doc->open(testing_support::makeNumberedPdf(1), "version", target);
    tab->doc->commit(testing_support::makeNumberedPdf(2), "Edit");
    const int versions = tab->doc->versionCount();

    EXPECT_FALSE(testing_support::await(editor->_save()));
    EXPECT_EQ(readFile(target), original);
    EXPECT_TRUE(tab->doc->dirty());
    // The failure is recorded as one extra version labelled "Save failed", and the document stays
    // dirty.
    EXPECT_EQ(tab->doc->versionCount(), versions + 1);
    EXPECT_EQ(tab->doc->versions().last().label(), "Save failed");
    const QStringList errors = toastMessages(ToastKind::error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith("Could not save. The file could not be read or written.")) << errors.first().toStdString();
    EXPECT_TRUE(toastMessages(ToastKind::success).isEmpty()) << "the optimistic success is withdrawn";

    // A clean document that fails to save stays clean without an extra version.
    AppToast::dismissAll();
    // markSaved makes the document clean at the same path; a second failing save then adds no
    // version and leaves it clean.
    tab->doc->markSaved(target);
    EXPECT_FALSE(testing_support::await(editor->_save()));
    EXPECT_FALSE(tab->doc->dirty());
    EXPECT_EQ(tab->doc->versionCount(), versions + 1);
}

// A text file alone is refused with a warning and opens no tab.
TEST_F(EditorFilesTest, OnlyDroppedPdfsOpenAndUnreadableFilesAreReportedOneByOne) {
    start();
    const QString upper = pdf("SCAN.PDF", 2);
    const QString text = writeFile(folder.filePath("notes.txt"), "hello");
    emit editor->filesDropped({text});
    EXPECT_EQ(toastMessages(ToastKind::warning), QStringList{"Only PDF files can be opened here."});
    EXPECT_FALSE(editor->tabs().active()->hasDocument());

    // Mixed drop: the text file is skipped, the missing PDF gives one error and no tab, and the
    // upper-case extension still counts as a PDF, which takes the empty starting tab.
    emit editor->filesDropped({text, folder.filePath("missing.pdf"), upper});
    ASSERT_TRUE(waitForDocuments(1));
    EXPECT_EQ(editor->tabs().count(), 1);
    EXPECT_EQ(editor->tabs().active()->doc->fileName(), "SCAN.PDF");
    const QStringList errors = toastMessages(ToastKind::error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith("Could not open \"missing.pdf\". The file could not be read or written."));

    // A damaged file leaves its tab without a document.
    emit editor->filesDropped({writeFile(folder.filePath("broken.pdf"), "%PDF-1.7 not really")});
    // Opening runs after the signal returns, so the test waits for the second error instead of
    // checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toastMessages(ToastKind::error).size() == 2; }, 10000));
    EXPECT_TRUE(toastMessages(ToastKind::error).last().startsWith("Could not open \"broken.pdf\"."));
    EXPECT_EQ(editor->tabs().count(), 2);
    EXPECT_FALSE(editor->tabs().active()->hasDocument());
    EXPECT_FALSE(editor->tabs().active()->busy);
}

// The chooser's answer is opened into the empty tab; a chooser that cannot open reports its own
// reason after a fixed prefix and adds no tab.
TEST_F(EditorFilesTest, OpenCommandUsesTheChooserAndReportsAChooserThatCannotOpen) {
    start();
    files->toOpen = ChosenFile{"a.pdf", pdf("a.pdf", 2)};
    testing_support::await(editor->_openFile());
    ASSERT_TRUE(waitForDocuments(1));
    EXPECT_EQ(editor->tabs().active()->doc->pageCount(), 2);

    files->unavailable = "No file dialog here.";
    testing_support::await(editor->_openFile());
    EXPECT_EQ(toastMessages(ToastKind::error), QStringList{"The file chooser is unavailable. No file dialog here."});
    EXPECT_EQ(editor->tabs().count(), 1);
}

// The job is named after the file; a cancelled print is silent; an encrypted document is refused
// with a warning before the printer is called, so the count stays at the two earlier jobs.
TEST_F(EditorFilesTest, PrintingNamesTheJobAndRefusesAnEncryptedDocument) {
    start();
    auto tab = editor->tabs().active();
    tab->doc->open(testing_support::makeNumberedPdf(1), "letter.pdf", folder.filePath("letter.pdf"));
    testing_support::await(editor->_printDocument());
    EXPECT_EQ(printer->jobName, "letter.pdf");
    EXPECT_EQ(toastMessages(ToastKind::success), QStringList{"Sent to the printer"});

    AppToast::dismissAll();
    printer->cancel = true;
    testing_support::await(editor->_printDocument());
    EXPECT_TRUE(toastMessages().isEmpty()) << "a cancelled print says nothing";

    tab->viewerPassword = "secret";
    testing_support::await(editor->_printDocument());
    EXPECT_EQ(printer->jobs, 2);
    EXPECT_EQ(toastMessages(ToastKind::warning).size(), 1);
}

// Cancelling the question keeps the dirty tab open and active.
TEST_F(EditorFilesTest, ClosingTabsAsksOnlyAboutDirtyOnesAndLeavesOneEmptyTab) {
    start({pdf("a.pdf", 1)});
    ASSERT_TRUE(waitForDocuments(1));
    auto tab = editor->tabs().active();
    tab->doc->commit(testing_support::makeNumberedPdf(2), "Edit");
    int asked = 0;
    answerNextQuestion("Cancel", &asked);
    testing_support::await(editor->_closeTab(tab));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(editor->tabs().active(), tab);

    // Save in the question: an untitled document goes through Save as; cancelling it keeps the tab.
    tab->doc->commit(testing_support::makeNumberedPdf(2), "Extract", QStringLiteral("a_pages.pdf"));
    // The commit's new name leaves no path, so Save goes through the chooser, which answers
    // nothing here and keeps the tab.
    answerNextQuestion("Save", &asked);
    testing_support::await(editor->_closeDocument());
    EXPECT_EQ(files->saves, 1);
    EXPECT_EQ(editor->tabs().active(), tab);

    // Discarding the last tab leaves one empty tab and resets the window title.
    answerNextQuestion("Discard", &asked);
    testing_support::await(editor->_closeDocument());
    EXPECT_EQ(editor->tabs().count(), 1);
    EXPECT_FALSE(editor->tabs().active()->hasDocument());
    testing_support::settleEvents();
    EXPECT_EQ(window.windowTitle, "Vellumor");

    // A new tab is added after the empty one and becomes active.
    editor->_newTab();
    EXPECT_EQ(editor->tabs().count(), 2);
    EXPECT_EQ(editor->tabs().activeIndex(), 1);
}

// Paths of up to two parts are kept; longer ones become ".../" plus their last two parts, e.g.
// "/home/ann/reports/q3.pdf" gives ".../reports/q3.pdf".
TEST(ShortPath, KeepsShortPathsAndShortensLongOnesToTheirLastTwoParts) {
    EXPECT_EQ(EditorScreen::_shortPath("/docs/a.pdf"), "/docs/a.pdf");
    EXPECT_EQ(EditorScreen::_shortPath("/home/ann/reports/q3.pdf"), ".../reports/q3.pdf");
    EXPECT_EQ(EditorScreen::_shortPath("a.pdf"), "a.pdf");
}

// Every corpus file is opened in one call; afterwards no tab may be busy and every opened document
// must have pages.
TEST_F(EditorFilesTest, EveryCorpusFileOpensOrIsRefusedWithoutLeavingABusyTab) {
    if (!testing_support::corpusPresent()) GTEST_SKIP() << "no corpus beside the repository";
    const QStringList paths = testing_support::corpusPdfs();
    ASSERT_GT(paths.size(), 50);
    start();
    testing_support::await(editor->_openPaths(paths));

    QSet<QString> opened;
    for (const auto& tab : editor->tabs().tabs()) {
        EXPECT_FALSE(tab->busy);
        if (tab->hasDocument()) {
            opened << *tab->doc->path();
            EXPECT_GT(tab->doc->pageCount(), 0) << tab->doc->path()->toStdString();
        }
    }
    for (const QString& path : paths) {
        // The containing folder names the case: files needing a user password must not open,
        // damaged ones may go either way, all others must open.
        const QString category = QFileInfo(path).dir().dirName();
        if (category == "encrypted-user-password") {
            EXPECT_FALSE(opened.contains(path)) << "needs its password: " << path.toStdString();
        } else if (category != "damaged-malformed") {
            EXPECT_TRUE(opened.contains(path)) << path.toStdString();
        }
    }
}

// Each hostile file opens in its own tab; a refused one must end in its own sentence, while the
// dirty first tab must keep its edit throughout.
TEST_F(EditorFilesTest, HostileFilesFromTheCommandLineEachEndInTheirSentenceAndTheOtherTabKeepsItsWork) {
    const QString good = pdf("good.pdf", 2);
    start({good});
    ASSERT_TRUE(waitForDocuments(1));
    auto first = editor->tabs().active();
    first->doc->commit(testing_support::makeNumberedPdf(3), "Edit");

    struct Case {
        QString name;
        QByteArray bytes;
        QString sentence;  // empty: the file opens
    };
    // 2LL << 30 asks for 2^31 bytes of unpacked data, far beyond the 256 MB page limit in the
    // expected sentence; an empty sentence means the file must open without any error.
    const QList<Case> cases = {
        {"bomb.pdf", testing_support::decompressionBombPdf(2LL << 30), "Page 1 unpacks to more than 256 MB"},
        {"count.pdf", testing_support::claimedPageCountPdf(2'000'000'000), "The document claims 2,000,000,000 pages"},
        {"picture.pdf", testing_support::hugeImagePdf(100'000, 100'000), "Page 1 holds a picture of 100,000"},
        {"nested.pdf", testing_support::deeplyNestedPdf(100'000), {}},
        {"huge page.pdf", testing_support::hugePagePdf(14'400), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        AppToast::dismissAll();
        const int tabsBefore = editor->tabs().count();
        testing_support::await(editor->_openPaths({writeFile(folder.filePath(c.name), c.bytes)}));
        const auto tab = editor->tabs().active();
        EXPECT_FALSE(tab->busy);
        if (c.sentence.isEmpty()) {
            EXPECT_TRUE(tab->hasDocument());
            EXPECT_TRUE(toastMessages(ToastKind::error).isEmpty()) << toastMessages().join(" | ").toStdString();
            continue;
        }
        const QStringList errors = toastMessages(ToastKind::error);
        ASSERT_EQ(errors.size(), 1) << toastMessages().join(" | ").toStdString();
        EXPECT_TRUE(errors[0].startsWith("Could not open \"" + c.name + "\". " + c.sentence)) << errors[0].toStdString();
        EXPECT_FALSE(tab->hasDocument()) << "the tab shows the error, not the document";
        // A refused file still adds a tab, which shows the error instead of a document.
        EXPECT_EQ(editor->tabs().count(), tabsBefore + 1);
    }
    // A file larger than the free memory allows is refused before it is read.
    AppToast::dismissAll();
    // Free memory is set to 4 MB and the file is 2 MB (2 << 20 bytes); the message puts the
    // allowance at 1 MB, so the file is refused before being read. The real measurement is
    // restored right after.
    setAvailableMemoryForTesting(4LL * 1024 * 1024);
    testing_support::await(editor->_openPaths({writeFile(folder.filePath("large.pdf"), QByteArray(2 << 20, ' '))}));
    setAvailableMemoryForTesting(std::nullopt);
    EXPECT_EQ(toastMessages(ToastKind::error),
              QStringList{"Could not open \"large.pdf\". The file is 2 MB, more than the 1 MB that the free memory "
                          "allows to open; close other documents or programs and try again."});

    // Two versions and three pages: the edit from before the hostile files is intact.
    EXPECT_TRUE(first->doc->dirty()) << "the first tab keeps its edit";
    EXPECT_EQ(first->doc->versionCount(), 2);
    EXPECT_EQ(testing_support::pageTexts(*first->doc->bytes()).size(), 3);
}
