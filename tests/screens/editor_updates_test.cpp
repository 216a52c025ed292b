// The update check as the user meets it, against a scripted feed: the toast
// at start-up and its "Download", "Check for updates..." with each ending
// (latest, the dialog, a failure, not ready yet, no feed in this build), and
// a browser that cannot be opened.
#include <QApplication>
#include <QClipboard>
#include <QCoroTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/url_opener.h"
#include "screens/editor_screen.h"
#include "support/fake_http_server.h"
#include "support/fake_window.h"
#include "widgets/app_toast.h"
#include "widgets/toast_card.h"
#include "widgets/update_available_dialog.h"

using namespace vellumor;
using testing_support::FakeHttpServer;
using testing_support::ScriptedResponse;

namespace {

// Stands in for the system browser, so tests can see which links the screen tries to open without
// launching anything.
class FakeOpener : public UrlOpener {
public:
    // Every URL passed to open, in call order, including those for which open reported failure.
    QList<QUrl> opened;
    // The value open returns; setting it false makes the screen take its could-not-open path.
    bool works = true;
    bool open(const QUrl& url) override {
        opened << url;
        return works;
    }
};

// Builds a feed with one "linux" entry in which only the version varies. The notes hold a newline
// and markup so the dialog test can check they are shown verbatim. sizeBytes 48213000 is expected
// to read "48.2 MB", that is 48213000 / 1,000,000 rounded to one decimal.
QByteArray feed(const char* version) {
    nlohmann::ordered_json whole = {{"linux",
                                     {{"version", version},
                                      {"url", "https://downloads.example/vellumor-1.3.0.tar.gz"},
                                      {"notes", "Faster opening.\n<b>not bold</b>"},
                                      {"sizeBytes", 48213000}}}};
    return QByteArray::fromStdString(whole.dump());
}

// Returns the first toast whose message matches exactly, or null, so that waits can poll for a
// toast by its text.
ToastCard* toastWith(const QString& message) {
    for (ToastCard* card : AppToast::cards())
        if (card->message() == message) return card;
    return nullptr;
}

// All current toast messages, used to assert that none appeared and to print them when an
// assertion fails.
QStringList toasts() {
    QStringList out;
    for (ToastCard* card : AppToast::cards()) out << card->message();
    return out;
}

struct EditorUpdatesTest : ::testing::Test {
    FakeHttpServer server;
    testing_support::FakeWindow window;
    std::unique_ptr<EditorScreen> editor;
    std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();

    void SetUp() override { ASSERT_TRUE(server.listen()); }
    // Toasts and the clipboard are shared by every test, so both are reset after the screen is
    // destroyed.
    void TearDown() override {
        editor.reset();
        AppToast::dismissAll();
        QGuiApplication::clipboard()->clear();
    }

    // Builds and shows a new editor. With withFeed false no feed URL is set, and the last test
    // checks that the screen then has no update service.
    void start(bool withFeed = true) {
        AppHost host{&window, nullptr};
        if (withFeed) host.updateFeedUrl = server.url(QStringLiteral("/appcast.json"));
        editor = std::make_unique<EditorScreen>(host);
        editor->services().urlOpener = opener;
        // The version resolves at once to 1.2.4+8. Against it, a feed of 1.2.4 counts as current
        // and a feed of 1.3.0 as newer.
        editor->services().programVersion = []() -> QCoro::Task<QString> { co_return QStringLiteral("1.2.4+8"); };
        editor->resize(1280, 860);
        editor->show();
    }
    // Waits for the start-up check to have asked and finished.
    bool startUpCheckDone() {
        // Before the check has sent its request, checking() is also false, so the request count
        // keeps a check that has not started from passing as finished.
        return QTest::qWaitFor([&] {
            return server.requestCount() >= 1 && editor->updateService() && !editor->updateService()->checking();
        }, 5000);
    }
};

}  // namespace

TEST_F(EditorUpdatesTest, StartUpOffersANewerReleaseAndDownloadOpensOnlyTheLink) {
    server.setFallback(ScriptedResponse::json(feed("1.3.0")));
    start();
    ASSERT_TRUE(QTest::qWaitFor([] { return toastWith(QStringLiteral("Version 1.3.0 is available.")) != nullptr; },
                                5000));
    ToastCard* card = toastWith(QStringLiteral("Version 1.3.0 is available."));
    EXPECT_EQ(card->kind(), ToastKind::info);
    ASSERT_TRUE(card->actionButton());
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("Download"));
    // Download must hand the feed's link to the opener and not fetch the file itself, which the
    // request count below confirms.
    QTest::mouseClick(card->actionButton(), Qt::LeftButton);
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.at(0), QUrl(QStringLiteral("https://downloads.example/vellumor-1.3.0.tar.gz")));
    // Leaves time for any stray download request to reach the server before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 1) << "nothing but the feed is fetched";
}

TEST_F(EditorUpdatesTest, StartUpStaysQuietWhenUpToDateOrFailing) {
    // Runs once with an up-to-date feed and once with a server error; neither may raise a toast at
    // start-up.
    for (const ScriptedResponse& response : {ScriptedResponse::json(feed("1.2.4")), ScriptedResponse::text("x", 500)}) {
        server.setFallback(response);
        // The server keeps counting across both rounds, so the wait compares against the count
        // taken before this round.
        const int before = server.requestCount();
        start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() > before; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->updateService()->checking(); }, 5000));
        QTest::qWait(20);
        EXPECT_TRUE(toasts().isEmpty()) << toasts().join(" | ").toStdString();
        // Destroys this round's screen so that the next start() builds one that checks again.
        editor.reset();
    }
}

TEST_F(EditorUpdatesTest, ABrowserThatCannotBeOpenedLeavesTheLinkOnTheClipboard) {
    start(false);
    opener->works = false;
    // With the opener failing, the link is put on the clipboard and a warning toast says where it
    // went.
    editor->openOrExplain(QStringLiteral("https://downloads.example/v"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://downloads.example/v"));
    ToastCard* card =
        toastWith(QStringLiteral("Could not open your browser. The link is on your clipboard: https://downloads.example/v"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->kind(), ToastKind::warning);
}

TEST_F(EditorUpdatesTest, OnDemandSaysLatestOrShowsTheDialog) {
    server.setFallback(ScriptedResponse::json(feed("1.2.4")));
    start();
    ASSERT_TRUE(startUpCheckDone());
    // Runs only after the start-up check has finished, so its request is counted separately. An
    // on-demand check asks the feed again, which makes two requests.
    editor->_checkForUpdatesNow();
    EXPECT_TRUE(toastWith(QStringLiteral("Checking for updates...")));
    ASSERT_TRUE(
        QTest::qWaitFor([] { return toastWith(QStringLiteral("You are on the latest version (1.2.4+8).")); }, 5000));
    EXPECT_EQ(server.requestCount(), 2) << "on demand always asks the feed";

    // A newer release: the real dialog, answered with "Download".
    server.setFallback(ScriptedResponse::json(feed("1.3.0")));
    QStringList seen;
    // A timer polls every 10 ms for the active modal dialog, so the dialog can be read and
    // answered whenever it appears during the check.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<UpdateAvailableDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll.stop();
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            seen << label->text();
            // Plain-text labels keep feed text such as "<b>" from being rendered as markup.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        // The release notes must come through unchanged, newline and tags included.
        if (auto* notes = dialog->findChild<QPlainTextEdit*>()) seen << notes->toPlainText();
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Download")) QTest::mouseClick(b, Qt::LeftButton);
    });
    poll.start(10);
    editor->_checkForUpdatesNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opener->opened.isEmpty(); }, 5000));
    EXPECT_TRUE(seen.contains(QStringLiteral("Vellumor 1.3.0 is available"))) << seen.join(" | ").toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("What's new")));
    EXPECT_TRUE(seen.contains(QStringLiteral("Faster opening.\n<b>not bold</b>")));
    EXPECT_TRUE(seen.contains(QStringLiteral("Download is 48.2 MB.")));
    EXPECT_EQ(opener->opened.at(0).toString(), QStringLiteral("https://downloads.example/vellumor-1.3.0.tar.gz"));
}

TEST_F(EditorUpdatesTest, OnDemandFailureIsNotLatest) {
    server.setFallback(ScriptedResponse::text("gone", 404));
    start();
    ASSERT_TRUE(startUpCheckDone());
    // A failing start-up check stays silent; only the on-demand check reports the HTTP status.
    EXPECT_TRUE(toasts().isEmpty());
    editor->_checkForUpdatesNow();
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return toastWith(QStringLiteral("Could not check for updates. The update server answered HTTP 404.")); },
        5000));
    EXPECT_EQ(toastWith(QStringLiteral("Could not check for updates. The update server answered HTTP 404."))->kind(),
              ToastKind::warning);
    // A failed check must never be reported as being on the latest version.
    EXPECT_FALSE(toasts().join("|").contains(QStringLiteral("latest version")));
}

TEST_F(EditorUpdatesTest, BeforeTheVersionIsKnownAndWithoutAFeed) {
    server.setFallback(ScriptedResponse::json(feed("1.3.0")));
    // The version never arrives in this test.
    AppHost host{&window, nullptr};
    host.updateFeedUrl = server.url(QStringLiteral("/appcast.json"));
    editor = std::make_unique<EditorScreen>(host);
    // The version coroutine sleeps for an hour, so the version stays unknown for the whole test
    // and an on-demand check is answered at once with a warning.
    editor->services().programVersion = []() -> QCoro::Task<QString> {
        co_await QCoro::sleepFor(std::chrono::hours(1));
        co_return QString();
    };
    editor->show();
    QTest::qWait(20);
    editor->_checkForUpdatesNow();
    ToastCard* notYet = toastWith(QStringLiteral("Still working out this version. Try again in a moment."));
    ASSERT_TRUE(notYet);
    EXPECT_EQ(notYet->kind(), ToastKind::warning);
    // Clears the warning so the message about builds without a feed is looked for among fresh
    // toasts.
    AppToast::dismissAll();

    // Taken before the feedless screen exists, so any request that screen sent would show as a
    // difference.
    const int requestsBefore = server.requestCount();
    // Replaces the previous screen with one that has no feed URL.
    start(false);
    QTest::qWait(50);
    editor->_checkForUpdatesNow();
    EXPECT_TRUE(toastWith(QStringLiteral("This build does not check for updates; it is updated with the package or "
                                         "source it came from.")));
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), requestsBefore) << "a build without a feed never asks";
    // Without a feed the screen creates no update service at all.
    EXPECT_EQ(editor->updateService(), nullptr);
}
