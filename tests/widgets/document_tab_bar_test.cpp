// The document tab bar driven by pointer: selecting, closing, hovering,
// tooltips and dragging tabs into a new order.
#include "widgets/document_tab_bar.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include "tests/widgets/accessibility_walk.h"

using namespace vellumor;

namespace {

// The path is built from the label, so entry(1, "report") gets a path ending in report.pdf. Note
// that TabBarEntry takes hasDocument before dirty, the reverse of this helper's parameter order.
TabBarEntry entry(int id, const QString& label, bool dirty = false, bool hasDocument = true) {
    return {id, label, "/home/ada/papers/" + label + ".pdf", hasDocument, dirty};
}

// Sends enter and leave events straight to the widget instead of moving the real cursor, so hover
// state does not depend on where the pointer actually is.
void hover(QWidget* w, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(20, 10), QPointF(20, 10), w->mapToGlobal(QPointF(20, 10)));
        QCoreApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
    }
}

// Builds raw mouse events so a drag can be composed of a press, many moves and a release. button
// is the button that changed, and buttons is what is held after the event.
void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

class DocumentTabBarTest : public ::testing::Test {
protected:
    // Sizing the bar to 900 by 38 and showing it gives every test a laid-out widget for its
    // geometry checks.
    void SetUp() override {
        bar.resize(900, theme_height());
        bar.show();
    }
    static int theme_height() { return 38; }
    // Index into the current display order, which changes after refresh or a drag.
    _Tab* tab(int i) { return bar.tabWidgets().at(i); }

    DocumentTabBar bar;
};

}  // namespace

TEST_F(DocumentTabBarTest, ShownAndClosableRules) {
    // Only one tab with the flag false keeps the bar hidden and that tab unclosable. Two tabs are
    // always shown and closable.
    EXPECT_FALSE(DocumentTabBar::isShown(1, false));  // a fresh window
    EXPECT_TRUE(DocumentTabBar::isShown(1, true));
    EXPECT_TRUE(DocumentTabBar::isShown(2, false));
    EXPECT_FALSE(DocumentTabBar::isClosable(1, false));
    EXPECT_TRUE(DocumentTabBar::isClosable(1, true));
    EXPECT_TRUE(DocumentTabBar::isClosable(2, false));  // an empty tab beside another one
}

TEST_F(DocumentTabBarTest, CloseButtonDotAndHover) {
    bar.refresh({entry(1, "report", true), entry(2, "invoice", true), entry(3, "notes")}, 0);
    ASSERT_EQ(bar.tabWidgets().size(), 3);
    // Each tab is 172 px wide here. The x checks and the drag distances below depend on this
    // width.
    EXPECT_EQ(tab(0)->width(), 172);

    // The active dirty tab shows the close button (not the dot), tooltip naming the unsaved changes.
    EXPECT_TRUE(tab(0)->closeButton()->isVisible());
    EXPECT_FALSE(tab(0)->isDotShown());
    EXPECT_EQ(tab(0)->closeButton()->toolTip(), "Close (unsaved changes)");
    // An inactive dirty tab shows the dot until hovered.
    EXPECT_FALSE(tab(1)->closeButton()->isVisible());
    EXPECT_TRUE(tab(1)->isDotShown());
    hover(tab(1), true);
    EXPECT_TRUE(tab(1)->closeButton()->isVisible());
    EXPECT_FALSE(tab(1)->isDotShown());
    hover(tab(1), false);
    // Leaving the tab hides the close button again and brings the dot back.
    EXPECT_TRUE(tab(1)->isDotShown());
    // A clean inactive tab shows neither.
    EXPECT_FALSE(tab(2)->closeButton()->isVisible());
    EXPECT_FALSE(tab(2)->isDotShown());
    hover(tab(2), true);
    // A clean tab's close tooltip names the shortcut instead of unsaved changes.
    EXPECT_EQ(tab(2)->closeButton()->toolTip(), "Close (Ctrl+W)");

    // Tabs are keyed by id: the hovered tab keeps its state when the order changes.
    _Tab* hovered = tab(2);
    // The widget for id 3 moves to the front instead of being rebuilt, so it stays hovered without
    // a new enter event.
    bar.refresh({entry(3, "notes"), entry(1, "report", true), entry(2, "invoice", true)}, 1);
    EXPECT_EQ(tab(0), hovered);
    EXPECT_TRUE(tab(0)->isHovered());
    EXPECT_EQ(tab(0)->x(), 0);
    // Positions follow the order at 172 px per tab, so index 1 starts at 172.
    EXPECT_EQ(tab(1)->x(), 172);
}

TEST_F(DocumentTabBarTest, ClicksSelectCloseAndAddTabs) {
    // The spies record the id each signal carries, not the tab's index.
    QSignalSpy selected(&bar, &DocumentTabBar::tabSelected);
    QSignalSpy closed(&bar, &DocumentTabBar::tabCloseRequested);
    QSignalSpy added(&bar, &DocumentTabBar::newTabRequested);
    bar.refresh({entry(4, "a"), entry(7, "b")}, 0);

    QTest::mouseClick(tab(1), Qt::LeftButton, {}, QPoint(40, 15));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0][0].toInt(), 7);
    // A middle click asks to close the tab without selecting it.
    QTest::mouseClick(tab(1), Qt::MiddleButton, {}, QPoint(40, 15));
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed[0][0].toInt(), 7);
    QTest::mouseClick(tab(0)->closeButton(), Qt::LeftButton);
    ASSERT_EQ(closed.size(), 2);
    EXPECT_EQ(closed[1][0].toInt(), 4);
    QTest::mouseClick(bar.newTabButton(), Qt::LeftButton);
    EXPECT_EQ(added.size(), 1);
    EXPECT_EQ(selected.size(), 1);  // closing did not select

    // The single empty tab of a fresh window cannot be closed at all.
    bar.refresh({entry(9, "Untitled", false, false)}, 0);
    EXPECT_FALSE(tab(0)->closeButton()->isVisible());
    // Closing is refused here, so closed stays at 2.
    QTest::mouseClick(tab(0), Qt::MiddleButton, {}, QPoint(40, 15));
    EXPECT_EQ(closed.size(), 2);
}

TEST_F(DocumentTabBarTest, TooltipShowsTheFullPathAfterTheDelay) {
    // The second entry has no document and uses "Untitled" as its path, so its tooltip shows just
    // that text.
    bar.refresh({entry(1, "report"), TabBarEntry{2, "Untitled", "Untitled", false, false}}, 0);
    // Clears any tooltip left over from an earlier test, so the checks below see only this one.
    QToolTip::hideText();
    hover(tab(0), true);
    // The delay timer is found by its object name. It must start on enter and run for 700 ms
    // before the tooltip appears.
    auto* delay = tab(0)->findChild<QTimer*>(QStringLiteral("tooltipDelay"));
    ASSERT_NE(delay, nullptr);
    EXPECT_TRUE(delay->isActive()) << "the tooltip waits for its delay";
    EXPECT_EQ(delay->interval(), 700);
    EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text() == "/home/ada/papers/report.pdf");
    // qWaitFor spins the event loop for up to 3 s so the delay timer can fire.
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::text() == "/home/ada/papers/report.pdf"; }, 3000));
    // Leaving tab 0 before entering tab 1 means tab 1 starts its own delay.
    hover(tab(0), false);
    hover(tab(1), true);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::text() == "Untitled"; }, 3000));
    hover(tab(1), false);
    // Hidden at the end so the tooltip does not leak into later tests.
    QToolTip::hideText();
}

TEST_F(DocumentTabBarTest, DraggingTheFirstTabToTheEndReportsTheMove) {
    QSignalSpy moved(&bar, &DocumentTabBar::tabMoved);
    QSignalSpy selected(&bar, &DocumentTabBar::tabSelected);
    // Tab 1 is active, so selecting tab 0 would be visible as a separate signal.
    bar.refresh({entry(1, "a"), entry(2, "b"), entry(3, "c")}, 1);
    _Tab* first = tab(0);
    mouse(first, QEvent::MouseButtonPress, QPoint(30, 15), Qt::LeftButton, Qt::LeftButton);
    // The target is 30 + 2*172 + 20 = 394, past the start of the third slot at 344. Moving in 30
    // px steps from 40 ends the loop at 370.
    for (int x = 40; x <= 30 + 2 * 172 + 20; x += 30)
        mouse(first, QEvent::MouseMove, QPoint(x, 15), Qt::NoButton, Qt::LeftButton);
    // This final move lands exactly on 394, which the loop's steps skip.
    mouse(first, QEvent::MouseMove, QPoint(30 + 2 * 172 + 20, 15), Qt::NoButton, Qt::LeftButton);
    // While dragging, the other tabs make room.
    EXPECT_EQ(tab(1)->x(), 0);
    mouse(first, QEvent::MouseButtonRelease, QPoint(30 + 2 * 172 + 20, 15), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(moved.size(), 1);
    // The move is reported as indexes, from 0 to 2, not as ids.
    EXPECT_EQ(moved[0][0].toInt(), 0);
    EXPECT_EQ(moved[0][1].toInt(), 2);
    EXPECT_TRUE(selected.isEmpty());  // a drag is not a click

    // A short wiggle is a click, not a move.
    mouse(first, QEvent::MouseButtonPress, QPoint(30, 15), Qt::LeftButton, Qt::LeftButton);
    // A 1 px move stays under the distance that starts a drag, so the release counts as a click on
    // tab 0.
    mouse(first, QEvent::MouseMove, QPoint(31, 15), Qt::NoButton, Qt::LeftButton);
    mouse(first, QEvent::MouseButtonRelease, QPoint(31, 15), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(selected.size(), 1);
}

TEST_F(DocumentTabBarTest, TabsAndButtonsAreNamedForAssistiveTechnology) {
    bar.refresh({entry(1, "report", true), entry(2, "invoice")}, 0);
    // Tabs are named by their labels and buttons by their tooltips. The active dirty tab's close
    // button is the one called "Close (unsaved changes)".
    for (const char* name : {"report", "invoice", "New tab (Ctrl+T)", "Close (unsaved changes)"}) {
        const auto node = testing_support::findAccessible(&bar, name);
        ASSERT_TRUE(node.has_value()) << name;
        EXPECT_FALSE(node->disabled) << name;
    }
    // A tab's accessible description is its full path.
    EXPECT_EQ(testing_support::findAccessible(&bar, "report")->description, "/home/ada/papers/report.pdf");

    // The tabs are page tabs of one page tab list; only the active one is selected.
    const auto list = testing_support::findAccessible(&bar, "Open documents");
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->role, QAccessible::PageTabList);
    // Only report, the tab at active index 0, reports itself as selected.
    for (const auto& [name, selected] : {std::pair{"report", true}, std::pair{"invoice", false}}) {
        const auto node = testing_support::findAccessible(&bar, name);
        EXPECT_EQ(node->role, QAccessible::PageTab) << name;
        EXPECT_EQ(node->selected, selected) << name;
    }
    // "Press" on a page tab selects it, like a click.
    QSignalSpy selected(&bar, &DocumentTabBar::tabSelected);
    // The interface comes from the invoice widget, at index 1 with id 2.
    QAccessibleInterface* invoice = QAccessible::queryAccessibleInterface(tab(1));
    ASSERT_TRUE(invoice->actionInterface());
    // The press action emits tabSelected with id 2, the same as a left click.
    invoice->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 2);
}
