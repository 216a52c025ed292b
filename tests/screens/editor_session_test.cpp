// Session restore: what closing the window records (files on disk in tab
// order with their pages and the active tab; never an untitled document, and
// disposing the tabs afterwards does not empty it), and what the next start
// reopens: the files that still exist, the recorded tab and page, one warning
// for the missing ones, and nothing of the session when started with files.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "screens/editor_screen.h"
#include "services/file_io.h"
#include "services/session_file.h"
#include "support/fake_window.h"
#include "support/pdf_factory.h"
#include "widgets/app_toast.h"
#include "widgets/pdf_viewer/pdf_viewer_controller.h"
#include "widgets/toast_card.h"

using namespace vellumor;

namespace {

struct EditorSessionTest : ::testing::Test {
    QTemporaryDir folder;
    testing_support::FakeWindow window;
    channel::BinaryMessenger hostEnd;
    channel::BinaryMessenger appEnd;
    std::unique_ptr<channel::MethodChannel> hostChannel;
    std::unique_ptr<EditorScreen> editor;

    void SetUp() override {
        QFile::remove(SessionFile::path());
        channel::BinaryMessenger::join(&hostEnd, &appEnd);
    }
    void TearDown() override {
        editor.reset();
        AppToast::dismissAll();
        QFile::remove(SessionFile::path());
    }
    // The editor as the program starts it, the host handing over `paths`.
    void start(QStringList paths = {}) {
        editor.reset();
        hostChannel = std::make_unique<channel::MethodChannel>(QStringLiteral("vellumor/open_file"), &hostEnd);
        hostChannel->setMethodCallHandler(
            [paths](const channel::MethodCall& call, std::unique_ptr<channel::MethodResult> result) {
                result->success(QVariant(paths));
            });
        AppHost host{&window, &appEnd};
        host.restoreSession = true;
        editor = std::make_unique<EditorScreen>(host);
        editor->services().renderThumbnails = {};
        editor->services().askUnsaved = [](QString) -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(QStringLiteral("discard"));
        };
        editor->resize(1280, 860);
        editor->show();
    }
    QString pdf(const QString& name, int pages) {
        const QString path = folder.filePath(name);
        writeFileReplacingNow(path, testing_support::makeNumberedPdf(pages));
        return path;
    }
    bool loaded(int count) {
        return QTest::qWaitFor([&] {
            int n = 0;
            for (const auto& tab : editor->tabs().tabs()) n += tab->hasDocument() && !tab->busy;
            return n == count;
        }, 10000);
    }
    nlohmann::ordered_json recorded() {
        QFile file(SessionFile::path());
        if (!file.open(QIODevice::ReadOnly)) return nullptr;
        return nlohmann::ordered_json::parse(file.readAll().toStdString());
    }
    QStringList toasts() {
        QStringList out;
        for (ToastCard* card : AppToast::cards()) out << card->message();
        return out;
    }
};

}  // namespace

TEST_F(EditorSessionTest, ClosingRecordsTheFilesAndTheNextStartReopensThem) {
    const QString a = pdf("a.pdf", 3);
    const QString b = pdf("b.pdf", 2);
    start({a, b});
    ASSERT_TRUE(loaded(2));
    // A third tab holds a document that was never saved to a file.
    editor->_loadBytes(testing_support::makeNumberedPdf(1), QStringLiteral("Untitled.pdf"), QString());
    ASSERT_TRUE(loaded(3));
    const auto tabs = editor->tabs().tabs();
    // The user reads page 3 of the first document.
    editor->tabs().activate(tabs[0].get());
    editor->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->viewerOf(tabs[0].get()) != nullptr; }, 5000));
    tabs[0]->viewer->jumpToPage(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs[0]->doc->currentPage == 3; }, 5000));
    tabs[1]->doc->commit(testing_support::makeNumberedPdf(4), QStringLiteral("Edit"));  // dirty, then discarded
    editor->tabs().activate(tabs[1].get());

    editor->onWindowClose();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.destroyed == 1; }, 5000));
    editor.reset();  // the tabs go after the record is final
    const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(
        R"({"version":1,"files":[{"path":")" + a.toStdString() + R"(","page":3},{"path":")" + b.toStdString() +
        R"(","page":1}],"active":1})");
    EXPECT_EQ(recorded(), expected) << recorded().dump();

    start();
    ASSERT_TRUE(loaded(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->tabs().activeIndex() == 1; }, 5000));
    const auto restored = editor->tabs().tabs();
    ASSERT_EQ(restored.size(), 2);
    EXPECT_EQ(restored[0]->doc->path(), a);
    EXPECT_EQ(restored[1]->doc->path(), b);
    EXPECT_EQ(restored[0]->doc->currentPage, 3);
    EXPECT_EQ(restored[1]->doc->pageCount(), 2) << "the file on disk, not the discarded edit";
    EXPECT_FALSE(restored[1]->doc->dirty());
}

TEST_F(EditorSessionTest, MissingFilesAreNamedOnceAndStartingWithFilesOpensOnlyThose) {
    const QString a = pdf("a.pdf", 1);
    const QString b = pdf("b.pdf", 1);
    const QString c = pdf("c.pdf", 1);
    SessionFile::write({{{a, 1}, {b, 1}, {c, 1}}, 2});
    QFile::remove(a);
    QFile::remove(c);
    start();
    ASSERT_TRUE(loaded(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts().filter(QStringLiteral("last session")).isEmpty(); }, 5000));
    EXPECT_EQ(toasts().filter(QStringLiteral("last session")),
              QStringList{QStringLiteral("2 files from your last session could not be found.")});
    EXPECT_EQ(editor->tabs().tabs().at(0)->doc->path(), b);
    // What is recorded now is what is open.
    EXPECT_EQ(SessionFile::read()->files, (QList<SessionEntry>{{b, 1}}));

    AppToast::dismissAll();
    const QString d = pdf("d.pdf", 1);
    start({d});
    ASSERT_TRUE(loaded(1));
    QTest::qWait(100);
    EXPECT_EQ(editor->tabs().count(), 1) << "started with a file, the session stays closed";
    EXPECT_EQ(editor->tabs().tabs().at(0)->doc->path(), d);
    EXPECT_TRUE(toasts().filter(QStringLiteral("last session")).isEmpty());
}
