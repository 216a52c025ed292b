#pragma once
// A shown editor with real PDF operations and the machine's tools, whose
// dialogs and file choosers are answered by the test. Used by the convert,
// finish and redaction command tests.
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "screens/editor_screen.h"
#include "screens/editor_shell.h"
#include "services/native_pdf_service.h"
#include "services/user_error.h"
#include "support/pdf_factory.h"
#include "widgets/app_toast.h"
#include "widgets/document_search_bar.h"
#include "widgets/pdf_viewer/pdf_viewer_controller.h"

namespace testing_support {

// Answers the file choosers as a test says and remembers what was offered.
class ScriptedFiles : public vellumor::FileChooser {
public:
    std::optional<QString> folder;      // the folder chooser's answer
    std::optional<QString> savedPath;   // where a save "writes"
    bool folderFails = false;
    int folderRequests = 0;
    QByteArray savedBytes;
    QString saveTitle, saveName, saveExtension;
    int saveRequests = 0;

    QCoro::Task<std::optional<vellumor::ChosenFile>> pickFile(QString, QStringList) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString title, QString name,
                                                 QString extension) override {
        ++saveRequests;
        savedBytes = bytes;
        saveTitle = title;
        saveName = name;
        saveExtension = extension;
        // A copy: g++ 12 moves a member named in co_return.
        const std::optional<QString> answer = savedPath;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> pickDirectory(QString) override {
        ++folderRequests;
        if (folderFails) throw vellumor::UserError(QStringLiteral("No desktop portal."));
        const std::optional<QString> answer = folder;
        co_return answer;
    }
};

inline QStringList toastsOf(vellumor::ToastKind kind) {
    QStringList out;
    for (vellumor::ToastCard* card : vellumor::AppToast::cards())
        if (card->kind() == kind) out << card->message();
    return out;
}

// Hides every outside tool from the program (its folder and PATH are empty).
inline void hideTools() { vellumor::NativePdfService::setSearchPlacesForTesting(vellumor::NativePdfService::SearchPlaces{std::nullopt, QString()}); }

class EditorCommandTest : public ::testing::Test {
protected:
    std::unique_ptr<vellumor::EditorScreen> editor;
    std::shared_ptr<ScriptedFiles> files = std::make_shared<ScriptedFiles>();

    void SetUp() override {
        vellumor::AppToast::dismissAll();
        editor = std::make_unique<vellumor::EditorScreen>();
        editor->services().files = files;
        editor->services().renderThumbnails = [](vellumor::EditorScreen::TabPtr, QByteArray) {};
        editor->resize(1280, 860);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    void TearDown() override {
        vellumor::NativePdfService::setSearchPlacesForTesting(std::nullopt);
        editor.reset();
        vellumor::AppToast::dismissAll();
    }

    // Opens the bytes in a tab and waits for its viewer (when they load).
    vellumor::EditorScreen::TabPtr open(const QByteArray& bytes, const QString& name = QStringLiteral("report.pdf"),
                                        bool waitForViewer = true) {
        auto tab = editor->tabs().openForFile();
        tab->doc->open(bytes, name, QStringLiteral("/docs/") + name);
        editor->refresh();
        if (waitForViewer)
            EXPECT_TRUE(QTest::qWaitFor([&] { return tab->viewer->isReady() && tab->doc->pageCount() > 0; }, 10000));
        return tab;
    }
    void waitForToast() { EXPECT_TRUE(QTest::qWaitFor([] { return vellumor::AppToast::count() > 0; }, 30000)); }
    // Starts a command the way the sidebar does and waits for its toast.
    void runAndWait(vellumor::EditorCommand command) {
        editor->_shell->run(command);
        waitForToast();
    }
};

}  // namespace testing_support
