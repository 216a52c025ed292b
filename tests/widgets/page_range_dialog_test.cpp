// The page-range dialog: the "Pages" field, the tile grid, the counter and the
// actions kept in step, driven the way a user drives them.
#include "widgets/page_range_dialog.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "main/theme.h"
#include "tests/widgets/accessibility_walk.h"
#include "support/await.h"

using namespace vellumor;

namespace {

QPushButton* buttonNamed(QWidget* root, const QString& text) {
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

// Clicks the centre of the tile's rectangle on the grid's viewport, so _tileRect is taken to be in
// viewport coordinates; a tile scrolled out of view would be clicked outside the visible viewport.
void clickTile(PageRangeDialog& dialog, int index) {
    const QRect rect = dialog._tileRect(index);
    QTest::mouseClick(dialog._grid()->viewport(), Qt::LeftButton, {}, rect.center());
}

// The colour a tile is painted with, read beside its number.
QColor tileFill(PageRangeDialog& dialog, int index) {
    const QRect rect = dialog._tileRect(index);
    const QImage image = dialog._grid()->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // Samples 7 px in from the tile's left edge at its vertical middle, scaled by the device pixel
    // ratio because grab() returns an image at device resolution; for a tile with left 10 and
    // centre y 30 on a 2x screen the pixel read is (34, 60).
    return image.pixelColor(QPointF((rect.left() + 7) * ratio, rect.center().y() * ratio).toPoint());
}

// Clears and retypes through key events rather than setText, so the dialog sees the same
// key-driven edits a user makes: first an empty field, then one character at a time.
void replaceText(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// Both ends are inclusive: range(2, 9) gives the eight values 2 to 9, and from greater than to
// gives an empty list.
QList<int> range(int from, int to) {
    QList<int> out;
    for (int i = from; i <= to; ++i) out << i;
    return out;
}

}  // namespace

TEST(PageRangeDialogTest, FormatsRunsOfOneBasedNumbers) {
    // Input is zero-based indices and output one-based runs: 0, 1, 2 become "1-3", and lone 6 and
    // 11 become "7" and "12".
    EXPECT_EQ(PageRangeDialog::_formatSelection({0, 1, 2, 6, 11}), "1-3, 7, 12");
    // Unsorted input gives the same text as sorted, so the formatter orders the pages itself.
    EXPECT_EQ(PageRangeDialog::_formatSelection({11, 6, 2, 0, 1}), "1-3, 7, 12");
    EXPECT_EQ(PageRangeDialog::_formatSelection({4}), "5");
    EXPECT_EQ(PageRangeDialog::_formatSelection({0, 2, 3}), "1, 3-4");
    // No pages gives an empty string.
    EXPECT_EQ(PageRangeDialog::_formatSelection({}), "");
}

TEST(PageRangeDialogTest, OpensWithTheFormattedSelectionInAFocusedNamedField) {
    PageRangeDialog dialog(15, "Extract pages", "Extract", {0, 1, 2, 6, 11});
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Extract pages");
    EXPECT_EQ(dialog._grid()->parentWidget()->size(), QSize(540, 420));
    QLineEdit* field = dialog._field();
    EXPECT_EQ(field->text(), "1-3, 7, 12");
    EXPECT_EQ(field->placeholderText(), "e.g. 1-3, 7, 12-");
    EXPECT_EQ(dialog.focusWidget(), field);
    // The counter counts the five preselected indices against the page count passed first.
    EXPECT_EQ(dialog._counter()->text(), "5 of 15 pages selected");

    // Reachable by their labels, in the order Select all, Cancel, the command.
    for (const char* name : {"Pages", "Pages grid", "5 of 15 pages selected", "Select all", "Cancel", "Extract"})
        EXPECT_TRUE(testing_support::findAccessible(&dialog, name).has_value()) << name;
    QPushButton* selectAll = buttonNamed(&dialog, "Select all");
    QPushButton* cancel = buttonNamed(&dialog, "Cancel");
    QPushButton* action = buttonNamed(&dialog, "Extract");
    ASSERT_TRUE(selectAll && cancel && action);
    EXPECT_LT(selectAll->x(), cancel->x());
    EXPECT_LT(cancel->x(), action->x());
    // The dynamic "role" property is what is checked for styling: "primary" on the command button
    // and "text" on Cancel.
    EXPECT_EQ(action->property("role").toString(), "primary");
    EXPECT_EQ(cancel->property("role").toString(), "text");
    EXPECT_TRUE(action->isEnabled());

    // Tiles are 1.3 times as wide as high, 8 to a row, 8 px apart.
    const QRect first = dialog._tileRect(0);
    const QRect second = dialog._tileRect(1);
    const QRect below = dialog._tileRect(8);
    EXPECT_NEAR(double(first.width()) / first.height(), 1.3, 0.05);
    // QRect::right() is left + width - 1, so the gap in pixels is second.left - first.right - 1.
    EXPECT_NEAR(second.left() - first.right() - 1, 8, 1);
    // Tile 8 starts the second row because there are eight tiles to a row, so it lines up with
    // tile 0.
    EXPECT_EQ(below.left(), first.left());
    EXPECT_NEAR(below.top() - first.bottom() - 1, 8, 1);

    // Selected tiles are filled with the primary container colour; the others are not.
    EXPECT_EQ(tileFill(dialog, 6), theme::primaryContainer);
    EXPECT_NE(tileFill(dialog, 5), theme::primaryContainer);
}

TEST(PageRangeDialogTest, TypedTextBecomesTheWholeSelection) {
    // In the cases below, a reversed range ("5-3"), a page 0, a page past the count and
    // non-numbers give nothing; ";" separates like ","; spaces around the dash are allowed; a lone
    // "-" means every page; an open or over-long end is clipped to the last page, so "3 - 99999"
    // on 10 pages gives indices 2 to 9.
    const struct {
        const char* text;
        int pageCount;
        QList<int> pages;
    } cases[] = {
        {"1-3, 7, 12-", 15, {0, 1, 2, 6, 11, 12, 13, 14}},
        {"5-3", 10, {}},
        {"0", 10, {}},
        {"abc", 10, {}},
        {"99", 10, {}},
        {"2;4", 10, {1, 3}},
        {"3 - 5", 10, {2, 3, 4}},
        {"-", 4, {0, 1, 2, 3}},
        {"3 - 99999", 10, range(2, 9)},
    };
    for (const auto& c : cases) {
        // Something else is selected first: the text replaces it entirely.
        PageRangeDialog dialog(c.pageCount, "Pick", "Go", {0, 9});
        dialog.show();
        replaceText(dialog._field(), c.text);
        EXPECT_EQ(dialog.selection(), c.pages) << c.text;
        EXPECT_EQ(dialog._counter()->text(),
                  QStringLiteral("%1 of %2 pages selected").arg(c.pages.size()).arg(c.pageCount))
            << c.text;
        // The action is enabled exactly when the parsed selection is non-empty.
        EXPECT_EQ(dialog._actionButton()->isEnabled(), !c.pages.isEmpty()) << c.text;
        // Typed text stays as typed: the dialog does not reformat it.
        EXPECT_EQ(dialog._field()->text(), c.text);
        // The grid follows at once.
        EXPECT_EQ(tileFill(dialog, 0) == theme::primaryContainer, c.pages.contains(0)) << c.text;
        EXPECT_EQ(tileFill(dialog, 2) == theme::primaryContainer, c.pages.contains(2)) << c.text;
    }
}

TEST(PageRangeDialogTest, DeletingAllTextDisablesTheAction) {
    PageRangeDialog dialog(5, "Delete pages", "Delete", {0, 1});
    dialog.show();
    QLineEdit* field = dialog._field();
    ASSERT_EQ(field->text(), "1-2");
    // end(false) moves the cursor to the end without selecting, so three Backspaces remove "1-2"
    // one character at a time.
    field->end(false);
    for (int i = 0; i < 3; ++i) QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(dialog._actionButton()->isEnabled());
    EXPECT_EQ(dialog._counter()->text(), "0 of 5 pages selected");
    EXPECT_NE(tileFill(dialog, 0), theme::primaryContainer);
    // findAccessible returns an optional whose node carries a disabled flag; dereferencing relies
    // on the button being found.
    EXPECT_TRUE(testing_support::findAccessible(&dialog, "Delete")->disabled);
}

TEST(PageRangeDialogTest, SelectAllAndTileTapsRewriteTheText) {
    PageRangeDialog four(4, "Pick", "Go", {});
    four.show();
    // With an empty initial selection the action starts disabled.
    EXPECT_FALSE(four._actionButton()->isEnabled());
    QTest::mouseClick(buttonNamed(&four, "Select all"), Qt::LeftButton);
    EXPECT_EQ(four._field()->text(), "1-4");
    EXPECT_EQ(four._counter()->text(), "4 of 4 pages selected");
    EXPECT_TRUE(four._actionButton()->isEnabled());

    PageRangeDialog dialog(15, "Pick", "Go", {});
    dialog.show();
    // Typed text is kept as typed until a tap rewrites it in the canonical form.
    QTest::keyClicks(dialog._field(), "3 - 1, 2- 3, 7");
    // "3 - 1" is reversed and adds nothing, "2- 3" gives indices 1 and 2, and "7" gives 6.
    EXPECT_EQ(dialog.selection(), QList<int>({1, 2, 6}));
    EXPECT_EQ(dialog._field()->text(), "3 - 1, 2- 3, 7");
    // Tapping tile 0 adds index 0 to {1, 2, 6}, and the field is rewritten as "1-3, 7".
    clickTile(dialog, 0);
    EXPECT_EQ(dialog._field()->text(), "1-3, 7");
    clickTile(dialog, 11);
    EXPECT_EQ(dialog._field()->text(), "1-3, 7, 12");
    EXPECT_EQ(dialog.selection(), QList<int>({0, 1, 2, 6, 11}));
    EXPECT_EQ(dialog._counter()->text(), "5 of 15 pages selected");
    EXPECT_EQ(tileFill(dialog, 11), theme::primaryContainer);
    // A second tap clears the page again; clearing the last one disables the action.
    for (int index : {1, 0, 2, 6}) clickTile(dialog, index);
    EXPECT_EQ(dialog._field()->text(), "12");
    clickTile(dialog, 11);
    EXPECT_EQ(dialog._field()->text(), "");
    EXPECT_FALSE(dialog._actionButton()->isEnabled());
    // A click in the gap between two tiles selects nothing.
    const QRect first = dialog._tileRect(0);
    // first.right() + 4 falls inside the 8 px gap, whose pixels run from right + 1 to right + 8.
    QTest::mouseClick(dialog._grid()->viewport(), Qt::LeftButton, {}, QPoint(first.right() + 4, first.center().y()));
    EXPECT_TRUE(dialog.selection().isEmpty());
}

TEST(PageRangeDialogTest, PickReturnsTheSortedSelectionOrNoneWhenCancelled) {
    // The zero-delay timer fires once await spins the event loop, when the dialog from pick is
    // expected to be the active modal widget; an ASSERT inside the lambda only returns from the
    // lambda.
    QTimer::singleShot(0, [] {
        auto* shown = qobject_cast<PageRangeDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        // Tiles 9, 3 and 0 are added to the preselected 7, and pick returns them ascending, not in
        // click order.
        for (int index : {9, 3, 0}) clickTile(*shown, index);
        QTest::mouseClick(shown->_actionButton(), Qt::LeftButton);
    });
    EXPECT_EQ(testing_support::await(PageRangeDialog::pick(12, "Extract pages", "Extract", {7}, nullptr)),
              QList<int>({0, 3, 7, 9}));

    QTimer::singleShot(0, [] {
        auto* shown = qobject_cast<PageRangeDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        // The field reads "8, 2" after typing, but Cancel yields nullopt rather than any list.
        QTest::keyClicks(shown->_field(), ", 2");
        QTest::mouseClick(buttonNamed(shown, "Cancel"), Qt::LeftButton);
    });
    EXPECT_EQ(testing_support::await(PageRangeDialog::pick(12, "Extract pages", "Extract", {7}, nullptr)),
              std::nullopt);
}

TEST(PageRangeDialogTest, TenThousandPagesArePaintedNotBuiltFromWidgets) {
    PageRangeDialog dialog(10000, "Delete pages", "Delete", {9998});
    dialog.show();
    // Fewer than 40 child widgets in total shows the 10000 tiles are not each a widget.
    EXPECT_LT(dialog.findChildren<QWidget*>().size(), 40);
    EXPECT_EQ(dialog._counter()->text(), "1 of 10000 pages selected");
    // The last tile is reachable by scrolling and by the keyboard.
    clickTile(dialog, 9999);
    // Tile 9999 (page 10000) joins the preselected 9998, making the run "9999-10000".
    EXPECT_EQ(dialog._field()->text(), "9999-10000");
    dialog._grid()->setFocus();
    QTest::keyClick(dialog._grid(), Qt::Key_Home);
    QTest::keyClick(dialog._grid(), Qt::Key_Space);
    // Home goes to tile 0 and Space toggles it on; Down moves one row of eight to tile 8, so the
    // second Space adds page 9.
    QTest::keyClick(dialog._grid(), Qt::Key_Down);
    QTest::keyClick(dialog._grid(), Qt::Key_Space);
    EXPECT_EQ(dialog._field()->text(), "1, 9, 9999-10000");
    QTest::mouseClick(buttonNamed(&dialog, "Select all"), Qt::LeftButton);
    EXPECT_EQ(dialog._field()->text(), "1-10000");
    // Select all selects every page, so the selection holds all 10000 indices.
    EXPECT_EQ(dialog.selection().size(), 10000);
}
