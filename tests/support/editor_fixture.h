#pragma once
// What the editor's widget tests share: the editor on screen and torn down
// with its toasts, the toasts it showed, its accessible tree, the corpus of
// real-world PDFs, a fake file chooser and printer, and waiting on a condition
// with a bound instead of on the clock.
//
// Header only: the support library is built without the application, and
// only the application's test program includes this.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "platform/file_chooser.h"
#include "platform/print_service.h"
#include "screens/editor_screen.h"
#include "services/file_io.h"
#include "services/native_pdf_service.h"
#include "services/user_error.h"
#include "support/accessibility_walk.h"
#include "support/fake_window.h"
#include "support/pdf_factory.h"
#include "widgets/app_toast.h"
#include "widgets/pdf_viewer/pdf_viewer_controller.h"
#include "widgets/toast_card.h"

namespace testing_support {

// The messages of the toasts on screen, oldest first; only those of `kind` when given.
inline QStringList toastMessages(std::optional<vellumor::ToastKind> kind = std::nullopt) {
    QStringList out;
    for (vellumor::ToastCard* card : vellumor::AppToast::cards())
        if (!kind || card->kind() == *kind) out << card->message();
    return out;
}

// --- waiting ---------------------------------------------------------------

// Spins the event loop until `condition` holds or `timeoutMs` passes; true
// when it held. Tests wait on what they expect, never on the clock.
template <typename Condition>
[[nodiscard]] bool waitUntil(Condition condition, int timeoutMs = 5000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// Delivers every event already posted (deferred deletions included) without
// letting any time pass: what a test needs after a synchronous change.
inline void settleEvents() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// --- the corpus of real-world PDFs beside the repository ----------------------

inline QDir corpusDir() { return QDir(QStringLiteral(VELLUMOR_CORPUS_DIR)); }
// The corpus is on this machine (tests that need it skip themselves otherwise).
inline bool corpusPresent() { return QFileInfo::exists(corpusDir().filePath(QStringLiteral("INDEX.md"))); }
// The absolute path of `relative` inside the corpus, when it is there.
inline std::optional<QString> corpusFile(const QString& relative) {
    const QString path = corpusDir().filePath(relative);
    if (!QFileInfo::exists(path)) return std::nullopt;
    return path;
}
// Every PDF of the corpus (or of one of its folders), sorted.
inline QStringList corpusPdfs(const QString& folder = {}) {
    QStringList paths;
    const QString root = folder.isEmpty() ? corpusDir().path() : corpusDir().filePath(folder);
    QDirIterator it(root, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) paths << it.next();
    paths.sort();
    return paths;
}

// --- fakes for the editor's dialogs ------------------------------------------

// Answers the open and save dialogs as a test says, and remembers what it was asked.
class FakeFiles : public vellumor::FileChooser {
public:
    std::optional<vellumor::ChosenFile> toOpen;  // the open dialog's answer; none is a cancel
    std::optional<QString> saveTo;               // where the save dialog writes; none is a cancel
    QString unavailable;                         // when set, both dialogs fail with this message
    int picks = 0;
    int saves = 0;
    QString askedTitle;
    QStringList askedExtensions;
    QString suggested;

    QCoro::Task<std::optional<vellumor::ChosenFile>> pickFile(QString title, QStringList extensions) override {
        ++picks;
        askedTitle = title;
        askedExtensions = extensions;
        if (!unavailable.isEmpty()) throw vellumor::UserError(unavailable);
        co_return toOpen;
    }
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString, QString suggestedName, QString) override {
        ++saves;
        suggested = suggestedName;
        if (!unavailable.isEmpty()) throw vellumor::UserError(unavailable);
        if (!saveTo) co_return std::nullopt;
        vellumor::writeFileReplacingNow(*saveTo, bytes);
        co_return saveTo;
    }
};

// A printer that records the jobs handed to it; `cancel` answers as a user who cancelled.
class FakePrinter : public vellumor::PrintService {
public:
    QString jobName;
    int jobs = 0;
    bool cancel = false;
    QCoro::Task<bool> printPdf(QByteArray, QString name, QWidget*) override {
        ++jobs;
        jobName = name;
        co_return !cancel;
    }
};

// --- the editor on screen ------------------------------------------------------

// The editor at the usual window size. A test makes it with createEditor (and
// sets its services), then showEditor; or startEditor does both. Teardown
// removes it, its toasts and any hidden outside tools.
class EditorFixture : public ::testing::Test {
protected:
    using TabPtr = vellumor::EditorScreen::TabPtr;

    FakeWindow window;
    std::unique_ptr<vellumor::EditorScreen> editor;

    void SetUp() override { vellumor::AppToast::dismissAll(); }
    void TearDown() override {
        editor.reset();
        vellumor::AppToast::dismissAll();
        vellumor::NativePdfService::setSearchPlacesForTesting(std::nullopt);
    }

    vellumor::EditorScreen& createEditor(vellumor::AppHost host = {}) {
        editor = std::make_unique<vellumor::EditorScreen>(host);
        return *editor;
    }
    // Shows the editor and waits until it is on screen.
    void showEditor() {
        editor->resize(1280, 860);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    void startEditor(vellumor::AppHost host = {}) {
        createEditor(host);
        showEditor();
    }

    // Opens `bytes` in `tab` (else in the single empty tab or a new one) and
    // waits until its viewer has loaded every page and shows `page`.
    TabPtr openAndWait(const QByteArray& bytes, std::optional<QString> name, int page = 1, TabPtr tab = nullptr) {
        if (!tab) tab = editor->tabs().openForFile();
        const std::optional<QString> path = name ? std::optional<QString>("/docs/" + *name) : std::nullopt;
        tab->doc->open(bytes, name, path);
        editor->refresh();  // the new viewer, now
        const int pages = int(pageTexts(bytes).size());
        EXPECT_TRUE(waitUntil([&] { return tab->viewer && tab->viewer->isReady() && tab->doc->pageCount() == pages; },
                              10000));
        if (!tab->viewer) return tab;
        tab->viewer->jumpToPage(page);
        EXPECT_TRUE(waitUntil([&] { return tab->viewer->pageNumber() == page; }, 5000)) << "page " << page;
        return tab;
    }
    TabPtr openAndWait(int pages, const QString& name = QStringLiteral("report.pdf"), int page = 1) {
        return openAndWait(makeNumberedPdf(pages), name, page);
    }
};

}  // namespace testing_support
