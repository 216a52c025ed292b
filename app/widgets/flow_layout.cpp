/*
 * Places items in rows that wrap at the available width, centres each row, and uses one gap both
 * between items and between rows. The layout owns its items and deletes them when it is destroyed.
 * One routine, _place, both measures and positions: heightForWidth runs it without moving anything
 * to learn the height a width needs, and setGeometry runs it again to apply the positions. Items
 * always get exactly their size hint and are never stretched.
 */
#include "widgets/flow_layout.h"

#include <QWidget>

namespace vellumor {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), _gap(spacing) {
    // Margins start at zero, but _place still subtracts any margins set later.
    setContentsMargins(0, 0, 0, 0);
}

// takeAt removes the item from the list, so taking index 0 again and again empties it; the loop
// ends when takeAt returns null.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { _items.append(item); }
int FlowLayout::count() const { return int(_items.size()); }
// QList::value returns null for an index out of range, which QLayout expects of itemAt.
QLayoutItem* FlowLayout::itemAt(int index) const { return _items.value(index); }
QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= _items.size()) return nullptr;
    return _items.takeAt(index);
}
Qt::Orientations FlowLayout::expandingDirections() const { return {}; }
bool FlowLayout::hasHeightForWidth() const { return true; }
int FlowLayout::heightForWidth(int width) const { return _place(QRect(0, 0, width, 0), false); }

// The minimum is the largest single item plus margins, because rows can wrap down to one item
// each.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : _items) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const { return minimumSize(); }

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    _place(rect, true);
}

int FlowLayout::_place(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Split the items into rows that fit the width.
    QList<QList<QLayoutItem*>> rows;
    int rowWidth = 0;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty()) continue;
        const int w = item->sizeHint().width();
        // A new row starts for the first item, or when the item would overflow. The rowWidth > 0
        // test keeps an item wider than the area on a row of its own rather than opening an empty
        // row. Example: area 500, gap 12, items 220 wide: 220, then 452, then 684 > 500 opens row
        // two.
        if (rows.isEmpty() || (rowWidth > 0 && rowWidth + _gap + w > area.width())) {
            rows.append(QList<QLayoutItem*>());
            rowWidth = 0;
        }
        rowWidth += (rows.last().isEmpty() ? 0 : _gap) + w;
        rows.last().append(item);
    }
    int y = area.y();
    for (const auto& row : rows) {
        int width = 0, height = 0;
        for (QLayoutItem* item : row) {
            width += item->sizeHint().width();
            height = qMax(height, item->sizeHint().height());
        }
        // A row of n items has n - 1 gaps between them.
        width += _gap * int(row.size() - 1);
        // qMax(0) aligns a row that is wider than the area to its left edge instead of starting it
        // left of the area.
        int x = area.x() + qMax(0, (area.width() - width) / 2);
        for (QLayoutItem* item : row) {
            if (apply) item->setGeometry(QRect(QPoint(x, y), item->sizeHint()));
            x += item->sizeHint().width() + _gap;
        }
        y += height + _gap;
    }
    // Drops the gap added after the last row.
    if (!rows.isEmpty()) y -= _gap;
    // The area's top already includes the top margin, so adding the bottom margin gives the full
    // height. Example: two rows 140 high, gap 12, no margins: 140 + 12 + 140 + 12 - 12 = 292.
    return y - rect.y() + contentsMargins().bottom();
}

}  // namespace vellumor
