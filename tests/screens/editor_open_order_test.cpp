// Open requests that overlap: each batch waits for the one before it, and a
// tab that is still loading is never handed out as the empty tab, so every
// document ends up in its own tab in the order the requests came.
#include <QCoroTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "screens/editor_screen.h"
#include "services/file_io.h"
#include "services/pdf_worker.h"
#include "support/fake_window.h"
#include "support/pdf_factory.h"
#include "widgets/app_toast.h"

using namespace vellumor;

namespace {

struct EditorOpenOrderTest : ::testing::Test {
    QTemporaryDir folder;
    testing_support::FakeWindow window;
    std::unique_ptr<EditorScreen> editor;
    int inspections = 0;

    void SetUp() override {
        editor = std::make_unique<EditorScreen>(AppHost{&window, nullptr});
        editor->services().renderThumbnails = {};
        // The first document inspects slowly, as a large file would.
        editor->services().inspect = [this](QByteArray bytes) -> QCoro::Task<DocumentInfo> {
            if (inspections++ == 0) co_await QCoro::sleepFor(std::chrono::milliseconds(300));
            auto inspect = [bytes] { return PdfWorker::inspect(bytes); };
            co_return co_await inspect();
        };
    }
    void TearDown() override {
        editor.reset();
        AppToast::dismissAll();
    }
    QString pdf(const QString& name, int pages) {
        const QString path = folder.filePath(name);
        writeFileReplacingNow(path, testing_support::makeNumberedPdf(pages));
        return path;
    }
    QStringList openedNames() {
        QStringList names;
        for (const auto& tab : editor->tabs().tabs()) names << tab->doc->fileName().value_or(QStringLiteral("(empty)"));
        return names;
    }
    bool loaded(int count) {
        return QTest::qWaitFor([&] {
            int n = 0;
            for (const auto& tab : editor->tabs().tabs()) n += tab->hasDocument() && !tab->busy;
            return n == count;
        }, 10000);
    }
};

}  // namespace

TEST_F(EditorOpenOrderTest, ASlowLoadAndADropGiveTwoTabs) {
    editor->_openPaths({pdf("slow.pdf", 3)});
    emit editor->filesDropped({pdf("dropped.pdf", 1)});
    ASSERT_TRUE(loaded(2)) << openedNames().join(", ").toStdString();
    EXPECT_EQ(openedNames(), (QStringList{"slow.pdf", "dropped.pdf"}));
    EXPECT_EQ(editor->tabs().tabs().at(0)->doc->pageCount(), 3);
    EXPECT_EQ(editor->tabs().tabs().at(1)->doc->pageCount(), 1);
}

TEST_F(EditorOpenOrderTest, BatchesOpenInTheOrderTheyCame) {
    // Two launches handing over files one after the other.
    editor->_openPaths({pdf("a.pdf", 1), pdf("c.pdf", 1)});
    editor->_openPaths({pdf("b.pdf", 2)});
    ASSERT_TRUE(loaded(3)) << openedNames().join(", ").toStdString();
    EXPECT_EQ(openedNames(), (QStringList{"a.pdf", "c.pdf", "b.pdf"}));
    EXPECT_EQ(editor->tabs().activeIndex(), 2) << "the last one opened is active";
}
