/*
 * Exercises AppToast and ToastCard from outside, as a user and assistive technology meet them. The
 * tests cover kind styles, merging of identical toasts, the four-card limit, hover pausing,
 * actions, toasts above a modal dialog, accessible names, entrance motion and optimistic tasks.
 * The fixture shows a real window and scales every lifetime to a tenth. These settings and the
 * announcer are set through static calls, so TearDown dismisses all cards and restores each
 * setting before the next test runs. Timings come from real timers and are checked against ranges
 * with slack.
 */
#include <QAccessible>
#include <QApplication>
#include <QCoroTimer>
#include <QEnterEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support/await.h"
#include "widgets/app_toast.h"

using vellumor::AppToast;
using vellumor::ToastCard;
using vellumor::ToastKind;

namespace {

// Lifetimes run at a tenth of their real length: success 300 ms, info 400 ms,
// warning 500 ms, error 600 ms.
constexpr double scale = 0.1;

// What assistive technology was told: the event and the name it would read.
struct Announcement {
    // QAccessible::Alert for an error card, as checked below.
    QAccessible::Event type;
    QObject* object;
    QString name;
};
// Filled by recordAnnouncement once a test installs it as the announcer, and cleared in TearDown.
std::vector<Announcement> announcements;
// Keeps the event type, the announced object and the name read from its interface, or an empty
// name when there is no interface.
void recordAnnouncement(QAccessibleEvent* event) {
    QAccessibleInterface* iface = event->accessibleInterface();
    announcements.push_back({event->type(), event->object(), iface ? iface->text(QAccessible::Name) : QString()});
}

struct ToastTest : ::testing::Test {
    QWidget window;
    void SetUp() override {
        // Makes a 5000 ms warning last 500 ms, which the timing bounds below are based on.
        AppToast::setDurationScale(scale);
        // false forces the sliding entrance whatever the system asks for; nullopt in TearDown
        // hands the choice back.
        AppToast::setReducedMotion(false);
        window.resize(900, 640);
        window.show();
        // A failed assertion in SetUp stops the test before any toast is shown over a window that
        // never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        AppToast::dismissAll();
        AppToast::setDurationScale(1.0);
        AppToast::setReducedMotion(std::nullopt);
        ToastCard::setAnnouncer({});
        announcements.clear();
    }
    // Card messages in the order cards() returns them, used to compare the whole visible stack at
    // once.
    static QStringList messages() {
        QStringList out;
        for (ToastCard* card : AppToast::cards()) out << card->message();
        return out;
    }
    // Waits until the toast is gone; returns how long that took in ms, -1 when it stayed.
    static qint64 msUntilGone(const QString& message, int limitMs) {
        QElapsedTimer clock;
        clock.start();
        // qWaitFor keeps processing events while it polls, so the toast timers can fire during the
        // wait.
        if (!QTest::qWaitFor([&] { return !messages().contains(message); }, limitMs)) return -1;
        return clock.elapsed();
    }
    static QPoint centreOf(QWidget* w) { return w->rect().center(); }
};

}  // namespace

// durationMs is the unscaled lifetime; the fixture's 0.1 turns success 3000 into 300 ms and error
// 6000 into 600 ms.
TEST(ToastKinds, NamesColoursIconsAndLifetimes) {
    struct Case { ToastKind kind; QString name; QColor accent; QString icon; int ms; };
    for (const Case& c : {Case{ToastKind::success, "Success", QColor("#34D399"), "check_circle", 3000},
                          Case{ToastKind::error, "Error", QColor("#F87171"), "error", 6000},
                          Case{ToastKind::warning, "Warning", QColor("#FBBF24"), "warning", 5000},
                          Case{ToastKind::info, "Info", QColor("#38BDF8"), "info", 4000}}) {
        const auto style = vellumor::toastStyle(c.kind);
        EXPECT_EQ(style.name, c.name);
        EXPECT_EQ(style.accent, c.accent) << c.name.toStdString();
        EXPECT_EQ(style.icon, c.icon);
        EXPECT_EQ(style.durationMs, c.ms);
    }
}

TEST_F(ToastTest, WithoutAContextNothingIsShown) {
    // With no widget to attach to, the call returns -1 and no card or layer is created.
    EXPECT_EQ(AppToast::error(nullptr, "Lost"), -1);
    EXPECT_EQ(AppToast::count(), 0);
    EXPECT_EQ(AppToast::layer(), nullptr);
}

TEST_F(ToastTest, IdenticalToastsMergeAndLastTheFullTimeAfterTheLastCall) {
    // Calls come at 0, 200 and 400 ms. If the 500 ms lifetime ran from the first call, the card
    // would leave about 100 ms after the last one; a gap of at least 450 ms shows the timer
    // restarted on the last merge.
    const int a = AppToast::warning(&window, "Disk almost full");
    QTest::qWait(200);
    const int b = AppToast::warning(&window, "Disk almost full");
    QTest::qWait(200);
    const int c = AppToast::warning(&window, "Disk almost full");
    // Each call returns a new, larger id even when it merges into the existing card.
    EXPECT_TRUE(a < b && b < c);
    EXPECT_EQ(messages(), QStringList{"Disk almost full"});
    // Shown 400 ms ago for the first time; it must stay the whole 500 ms after the last call.
    const qint64 gone = msUntilGone("Disk almost full", 2000);
    EXPECT_GE(gone, 450);
    EXPECT_LE(gone, 900);
    EXPECT_EQ(AppToast::layer(), nullptr) << "the layer goes with the last card";

    // Any of the merged ids dismisses the card; other kinds do not merge.
    for (int which : {0, 1, 2}) {
        int ids[3] = {AppToast::warning(&window, "Same"), AppToast::warning(&window, "Same"),
                      AppToast::warning(&window, "Same")};
        AppToast::error(&window, "Same");
        EXPECT_EQ(AppToast::count(), 2);
        AppToast::dismiss(ids[which]);
        ASSERT_EQ(AppToast::cards().size(), 1);
        EXPECT_EQ(AppToast::cards().first()->kind(), ToastKind::error);
        AppToast::dismissAll();
    }
}

TEST_F(ToastTest, AtMostFourCardsTheOldestLeavesFirst) {
    // Five toasts against a limit of four, so "Message 1", the oldest, is dropped.
    for (int i = 1; i <= 5; ++i) AppToast::info(&window, QString("Message %1").arg(i));
    EXPECT_EQ(messages(), (QStringList{"Message 2", "Message 3", "Message 4", "Message 5"}));
    // Cards stack downwards, oldest on top, 64 px below the window's top edge.
    const auto cards = AppToast::cards();
    // Positions are read only after the newest card finishes its entrance, because cards move
    // while entering.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cards.last()->isEntering(); }, 300));
    for (int i = 1; i < cards.size(); ++i)
        EXPECT_GT(cards[i]->mapToGlobal(QPoint()).y(), cards[i - 1]->mapToGlobal(QPoint()).y());
    // The card widget includes a shadow margin around the visible card, so the visible top is
    // shadowMargin below the widget's top. That visible top must sit 64 px below the window's top.
    const int top = cards.first()->mapToGlobal(QPoint(0, ToastCard::shadowMargin)).y();
    EXPECT_EQ(top - window.mapToGlobal(QPoint()).y(), 64);
    for (ToastCard* card : cards) EXPECT_LE(card->width() - 2 * ToastCard::shadowMargin, 460);
    // The dropped toast's timer went with it: nothing disappears early.
    EXPECT_EQ(AppToast::count(), 4);
}

TEST_F(ToastTest, HoverPausesAndLeavingStartsTheFullTimeAgain) {
    // An error lasts 600 ms here. The enter event pauses it through a 1500 ms wait, and the leave
    // event restarts the full 600 ms, hence the 550 to 1000 ms window.
    AppToast::error(&window, "Could not save");
    ToastCard* card = AppToast::cards().first();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), card->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(card, &enter);
    QTest::qWait(1500);  // well past the 600 ms lifetime
    ASSERT_EQ(messages(), QStringList{"Could not save"});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    const qint64 gone = msUntilGone("Could not save", 2000);
    EXPECT_GE(gone, 550);
    EXPECT_LE(gone, 1000);
}

TEST_F(ToastTest, ActionDismissesFirstThenRunsAndAClickOnTheCardDismisses) {
    QStringList seen;
    AppToast::success(&window, "Rotate all pages — done", "Undo", [&] {
        seen << QString("undo with %1 toasts").arg(AppToast::count());
        AppToast::info(&window, "Undone");
    });
    ToastCard* card = AppToast::cards().first();
    ASSERT_NE(card->actionButton(), nullptr);
    EXPECT_EQ(card->actionButton()->text(), "Undo");
    QTest::mouseClick(card->actionButton(), Qt::LeftButton);
    // The callback sees 0 toasts, so the card is dismissed before the action runs; the "Undone"
    // toast the action shows then survives.
    EXPECT_EQ(seen, QStringList{"undo with 0 toasts"});
    EXPECT_EQ(messages(), QStringList{"Undone"});

    // A click on the card body at (20, 20) dismisses it without running the action again, so
    // `seen` stays at one entry.
    QTest::mouseClick(AppToast::cards().first(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(AppToast::count(), 0);
    EXPECT_EQ(seen.size(), 1);
}

TEST_F(ToastTest, CardsShowAndWorkAboveAnOpenModalDialog) {
    // Full lifetimes, three seconds for success, keep both cards alive while the dialog opens.
    AppToast::setDurationScale(1.0);
    QPushButton behind("Behind", &window);
    int behindClicks = 0;
    QObject::connect(&behind, &QPushButton::clicked, [&] { ++behindClicks; });
    behind.setGeometry(10, 200, 100, 30);
    behind.show();
    QStringList undone;
    AppToast::success(&window, "Pages rotated", "Undo", [&] { undone << "rotate"; });

    QDialog dialog(&window);
    dialog.setModal(true);
    dialog.resize(500, 400);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Shown from inside the dialog: the cards still belong over the main window.
    AppToast::success(&dialog, "Signature saved", "Undo", [&] { undone << "signature"; });
    // The layer is a top-level window of its own, centred over the main window even when the call
    // passes the dialog.
    QWidget* layer = AppToast::layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_TRUE(layer->isWindow());
    const QRect main(window.mapToGlobal(QPoint()), window.size());
    EXPECT_TRUE(main.contains(layer->geometry().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AppToast::cards().last()->isEntering(); }, 1000));

    // Real input through the window system: the modal dialog blocks the main
    // window, but not the cards, whether shown before or after it opened.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, behind.mapTo(&window, behind.rect().center()));
    EXPECT_EQ(behindClicks, 0) << "the modal dialog blocks the window behind it";
    // Each click on the first card's Undo dismisses that card, so the second click lands on the
    // next one. Oldest first gives "rotate" and then "signature"; the short wait lets each
    // dismissal be processed.
    for (int i = 0; i < 2; ++i) {
        QPushButton* undo = AppToast::cards().first()->actionButton();
        QTest::mouseClick(layer->windowHandle(), Qt::LeftButton, {}, undo->mapTo(layer, undo->rect().center()));
        QTest::qWait(10);
    }
    EXPECT_EQ(undone, (QStringList{"rotate", "signature"}));
    EXPECT_EQ(AppToast::count(), 0);
}

TEST_F(ToastTest, EachCardIsNamedAndAnnouncedForAssistiveTechnology) {
    ToastCard::setAnnouncer(recordAnnouncement);
    AppToast::error(&window, "The file could not be read or written.");
    AppToast::success(&window, "Saved");
    const auto cards = AppToast::cards();
    ASSERT_EQ(cards.size(), 2);
    QAccessibleInterface* error = QAccessible::queryAccessibleInterface(cards[0]);
    QAccessibleInterface* success = QAccessible::queryAccessibleInterface(cards[1]);
    ASSERT_TRUE(error && success);
    // The name is the kind's name, a full stop, then the message. The role is AlertMessage for an
    // error and StatusBar for a success.
    EXPECT_EQ(error->text(QAccessible::Name), "Error. The file could not be read or written.");
    EXPECT_EQ(error->role(), QAccessible::AlertMessage);
    EXPECT_EQ(success->text(QAccessible::Name), "Success. Saved");
    EXPECT_EQ(success->role(), QAccessible::StatusBar);
    ASSERT_EQ(announcements.size(), 2u);
    EXPECT_EQ(announcements[0].type, QAccessible::Alert);
    EXPECT_EQ(announcements[0].object, cards[0]);
    EXPECT_EQ(announcements[0].name, "Error. The file could not be read or written.");
    EXPECT_EQ(announcements[1].name, "Success. Saved");
    // A merged repeat is not announced again.
    AppToast::success(&window, "Saved");
    EXPECT_EQ(announcements.size(), 2u);
}

// With motion, the card starts above its resting place by 35% of its visible height (height minus
// both shadow margins), within 2 px. With reduced motion it only fades in and its y never changes.
TEST_F(ToastTest, CardsFadeAndSlideInUnlessMotionIsReduced) {
    AppToast::info(&window, "Sliding");
    ToastCard* sliding = AppToast::cards().first();
    const int startY = sliding->y();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sliding->isEntering(); }, 1000));
    const int restY = sliding->y();
    EXPECT_LT(startY, restY) << "starts above its place";
    EXPECT_NEAR(restY - startY, 0.35 * (sliding->height() - 2 * ToastCard::shadowMargin), 2);

    AppToast::dismissAll();
    AppToast::setReducedMotion(true);
    AppToast::info(&window, "Fading");
    ToastCard* fading = AppToast::cards().first();
    const int fadeStart = fading->y();
    EXPECT_TRUE(fading->isEntering());
    // Checked right after showing: the fade has not yet reached its midpoint.
    EXPECT_LT(fading->entranceProgress(), 0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fading->isEntering(); }, 1000));
    EXPECT_EQ(fading->y(), fadeStart);
}

TEST_F(ToastTest, OptimisticFailureReplacesTheSuccessAfterTheRollback) {
    QStringList order;
    // The "Saved" success is shown while this runs, and the failure after 50 ms still sees it as
    // the first card.
    auto failing = [&]() -> QCoro::Task<> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        order << QString("run failed with %1").arg(AppToast::cards().first()->message());
        throw std::runtime_error("disk full");
    };
    auto rollback = [&]() -> QCoro::Task<> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        // Rollback runs with no cards left, so the success card is removed before rollback starts;
        // the error card appears only after it.
        order << QString("rollback with %1 toasts").arg(AppToast::count());
    };
    testing_support::await(AppToast::optimistic(
        &window, failing,
        [](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& error) {
                return QString("Could not save: %1").arg(error.what());
            }
        },
        "Saved", rollback));
    EXPECT_EQ(order, (QStringList{"run failed with Saved", "rollback with 0 toasts"}));
    EXPECT_EQ(messages(), QStringList{"Could not save: disk full"});
    EXPECT_EQ(AppToast::cards().first()->kind(), ToastKind::error);

    auto fine = []() -> QCoro::Task<> { co_return; };
    AppToast::dismissAll();
    // A task that succeeds, with no formatter and no rollback, leaves the success card shown.
    testing_support::await(AppToast::optimistic(&window, fine, {}, "Saved", {}));
    EXPECT_EQ(messages(), QStringList{"Saved"});
}


