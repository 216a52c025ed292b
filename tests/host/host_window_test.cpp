/*
 * Tests the host window and the open-file channel. openRequestPaths turns command-line arguments
 * into absolute paths, which registerOpenFileChannel serves to the app's "ready" call. HostWindow
 * starts hidden at a fixed geometry, and startApplication applies the app's own window options.
 * Closing goes through the window manager: with prevent-close on, listeners are told instead, and
 * destroy() closes regardless.
 */
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "channel/method_channel.h"
#include "channel/platform_error.h"
#include "host/host_window.h"
#include "host/open_file_channel.h"
#include "main/app_main.h"
#include "main/vellumor_app.h"
#include "platform/window_manager.h"
#include "support/await.h"

using testing_support::await;

// The cases show the rules: the first argument is dropped, empty entries are skipped, relative
// paths resolve against the given folder with ".." normalized, and absolute paths are kept as they
// are.
TEST(OpenFileChannel, ReadyRepliesWithAbsoluteCommandLinePaths) {
    const QStringList paths = host::openRequestPaths(
        {QStringLiteral("/usr/bin/vellumor"), QStringLiteral("x.pdf"), QString(), QStringLiteral("/abs/ü b.pdf"),
         QStringLiteral("../up.pdf")},
        QStringLiteral("/home/user/docs"));
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/home/user/docs/x.pdf"), QStringLiteral("/abs/ü b.pdf"),
                                  QStringLiteral("/home/user/up.pdf")}));

    channel::BinaryMessenger messenger;
    // `served` is kept alive for the calls below.
    auto served = host::registerOpenFileChannel(&messenger, paths);
    channel::MethodChannel app(host::kOpenFileChannel, &messenger);
    EXPECT_EQ(await(app.invokeMethod(QStringLiteral("ready"))).toStringList(), paths);
    try {
        await(app.invokeMethod(QStringLiteral("open")));
        FAIL() << "only ready is served";
    } catch (const channel::MissingImplementationException& e) {
        // handlerMissing() is false: a handler exists but does not implement "open".
        EXPECT_FALSE(e.handlerMissing());
    }
}

namespace {
// Counts close requests passed on to window listeners.
struct CloseCounter : vellumor::WindowListener {
    int closes = 0;
    void onWindowClose() override { ++closes; }
};
}  // namespace

TEST(HostWindow, OpensAt10x10With1280x720AndShowsOnlyWhenTheAppAsks) {
    host::HostWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vellumor"));
    EXPECT_EQ(window.pos(), QPoint(10, 10));
    EXPECT_EQ(window.size(), QSize(1280, 720));
    EXPECT_FALSE(window.isVisible());
}

TEST(HostWindow, ApplicationStartsWithItsWindowOptions) {
    host::HostWindow window;
    channel::BinaryMessenger messenger;
    vellumor::VellumorApp* app = vellumor::startApplication({window.windowManager(), &messenger}, &window);
    ASSERT_NE(app, nullptr);
    window.embedContent(app);
    EXPECT_EQ(window.content(), app);
    EXPECT_EQ(app->parentWidget(), &window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 5000));
    // The application's options replace the initial 1280x720 with 1280x860 and set a minimum size.
    EXPECT_EQ(window.size(), QSize(1280, 860));
    EXPECT_EQ(window.minimumSize(), QSize(900, 640));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vellumor"));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(15, 17, 21));
    // The content fills the window (once the layout has run).
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->geometry() == window.rect(); }, 2000))
        << app->geometry().width() << "x" << app->geometry().height();
}

TEST(HostWindow, PreventedCloseReachesListenersAndDestroyCloses) {
    host::HostWindow window;
    window.show();
    auto* manager = window.windowManager();
    CloseCounter counter;
    manager->addListener(&counter);
    manager->setPreventClose(true);

    // A prevented close returns false, leaves the window shown and notifies each listener once.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(counter.closes, 1);

    // destroy() closes even while prevent-close is on.
    manager->destroy();
    EXPECT_FALSE(window.isVisible());
    manager->removeListener(&counter);
}

TEST(HostWindow, UnpreventedCloseClosesWithoutAsking) {
    host::HostWindow window;
    window.show();
    CloseCounter counter;
    window.windowManager()->addListener(&counter);
    EXPECT_TRUE(window.close());
    // Without prevent-close the window closes and no listener is called.
    EXPECT_EQ(counter.closes, 0);
}
