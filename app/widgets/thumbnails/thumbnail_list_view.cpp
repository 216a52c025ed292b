/*
 * Paints every tile on one scroll-area viewport, taking positions from ThumbnailLayout and
 * pictures from ThumbnailImageCache, and turns mouse and keyboard input into signals for the
 * panel. Press, drag and release share the _press*, _dragging and _dropSlot fields: a press
 * records the tile, moving past the drag distance starts a drag, and release emits either a click
 * or a move. _cancelPress resets all of them. Two timers run only when needed: one turns the
 * waiting tiles' spinners, the other scrolls near the edges during a drag. The view never changes
 * the selection itself; setTileState brings back the result.
 */
#include "widgets/thumbnails/thumbnail_list_view.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "main/theme.h"
#include "widgets/accessible_roles.h"
#include "widgets/thumbnails/page_thumbnails_panel.h"
#include "widgets/thumbnails/small_spinner.h"

namespace vellumor {

namespace {
constexpr int scrollStep = 40;
constexpr int autoScrollEdge = 28;   // a drag this close to an edge scrolls
constexpr int autoScrollStep = 14;
constexpr int autoScrollMs = 30;
constexpr int dropLineWidth = 3;
}  // namespace

ThumbnailListView::ThumbnailListView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    installAccessibleRoles();
    setAccessibleName(QStringLiteral("Page thumbnails"));
    // Clicking a tile gives the list the keyboard: arrows walk the pages.
    setFocusPolicy(Qt::StrongFocus);
    // Mouse tracking delivers move events without a pressed button, and these drive hover.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(scrollStep);

    // One timer serves every waiting tile; they all share _spinnerPhase, so they turn in step.
    _spinner.setInterval(spinnerFrameMs);
    connect(&_spinner, &QTimer::timeout, this, [this] {
        ++_spinnerPhase;
        viewport()->update();
    });
    _autoScroller.setInterval(autoScrollMs);
    connect(&_autoScroller, &QTimer::timeout, this, &ThumbnailListView::_autoScroll);
}

void ThumbnailListView::setAspectRatios(const QList<double>& ratios) {
    const int before = count();
    _layout.setAspectRatios(ratios);
    // Assistive technology is told about tiles appearing or vanishing only when the count changed.
    if (count() != before) accessibleThumbnailTilesChanged(this);
    _layout.setViewportWidth(viewport()->width());
    // Hover and press state past the end of a shortened list are dropped, so nothing refers to a
    // page that is gone.
    if (_hovered >= count()) _hovered = -1;
    if (_pressIndex >= count()) _cancelPress();
    _updateScrollRange();
    viewport()->update();
}

void ThumbnailListView::setTileState(int currentPage, const QSet<int>& selection,
                                     const QList<PageThumbnail>& thumbnails, bool rendering) {
    const int previousCurrent = _currentPage;
    // The old values are copied before being overwritten so _announceSelection can compare old
    // with new.
    const QSet<int> previousSelection = _selection;
    _currentPage = currentPage;
    _selection = selection;
    _thumbnails = thumbnails;
    _rendering = rendering;
    viewport()->update();
    _announceSelection(previousCurrent, previousSelection);
}

bool ThumbnailListView::isTileSelected(int index) const {
    if (index < 0 || index >= count()) return false;
    // With no selection, the current tile counts as selected.
    return _selection.isEmpty() ? index == currentIndex() : _selection.contains(index);
}

// Scrolls the tile into view, then acts like a plain click with no modifiers.
void ThumbnailListView::activateTile(int index) {
    if (index < 0 || index >= count()) return;
    _reveal(index);
    emit tileClicked(index, Qt::NoModifier);
}

void ThumbnailListView::_announceSelection(int previousCurrent, const QSet<int>& previousSelection) {
    // Applies the same rule as isTileSelected to the old state; previousCurrent is 1-based.
    const auto wasSelected = [&](int index) {
        return previousSelection.isEmpty() ? index == previousCurrent - 1 : previousSelection.contains(index);
    };
    // Only tiles in either selection, or either current tile, can have changed, so only those are
    // checked.
    QSet<int> touched = previousSelection | _selection;
    touched << previousCurrent - 1 << currentIndex();
    for (int index : std::as_const(touched)) {
        if (index < 0 || index >= count() || wasSelected(index) == isTileSelected(index)) continue;
        QAccessibleInterface* tile = accessibleThumbnailTile(this, index);
        if (!tile) continue;
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(tile, changed);
        QAccessible::updateAccessibility(&event);
    }
    // Focus moves to the new current tile only while the list has focus, so a page change from
    // elsewhere does not pull assistive technology here.
    if (previousCurrent != _currentPage && hasFocus()) {
        if (QAccessibleInterface* tile = accessibleThumbnailTile(this, currentIndex())) {
            QAccessibleEvent focus(tile, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

void ThumbnailListView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Assistive technology follows the current tile, not the whole list.
    if (QAccessibleInterface* tile = accessibleThumbnailTile(this, currentIndex())) {
        QAccessibleEvent focus(tile, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

int ThumbnailListView::_scroll() const { return verticalScrollBar()->value(); }

void ThumbnailListView::keyPressEvent(QKeyEvent* event) {
    // The current page, made 0-based and kept in range, even for an empty list.
    const int current = std::clamp(_currentPage - 1, 0, std::max(count() - 1, 0));
    // Page Up/Down jump by how many tiles of the current one's height fit in the view; a 600 px
    // viewport with 196 px tiles gives 3.
    const int perView = std::max(1, viewport()->height() / std::max(1, tileRect(current).height()));
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Up: target = current - 1; break;
    case Qt::Key_Down: target = current + 1; break;
    case Qt::Key_PageUp: target = current - perView; break;
    case Qt::Key_PageDown: target = current + perView; break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = count() - 1; break;
    case Qt::Key_Delete:
        // Delete is passed up with the current tile; the panel decides what to delete, and whether
        // to.
        if (count() > 0) emit deleteKeyPressed(current);
        return;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    if (count() == 0) return;
    // The target is clamped, so Up on the first page stays put, then scrolled into view before the
    // click is sent.
    target = std::clamp(target, 0, count() - 1);
    _reveal(target);
    // The same as clicking the tile: Shift extends the selection from its anchor.
    emit tileClicked(target, event->modifiers() & Qt::ShiftModifier);
}

void ThumbnailListView::_reveal(int index) {
    const QRect tile = tileRect(index);
    QScrollBar* bar = verticalScrollBar();
    // tileRect is in viewport coordinates. A negative top scrolls up by that much, and a bottom
    // past the height scrolls down just enough.
    if (tile.top() < 0)
        bar->setValue(bar->value() + tile.top());
    else if (tile.bottom() > viewport()->height())
        bar->setValue(bar->value() + tile.bottom() - viewport()->height());
}

QRect ThumbnailListView::tileRect(int index) const { return _layout.tileRect(index).translated(0, -_scroll()); }

QRect ThumbnailListView::boxRect(int index) const { return _layout.boxRect(index).translated(0, -_scroll()); }

int ThumbnailListView::_indexAt(const QPoint& pos) const {
    // The layout finds the row by height; contains then rejects points left or right of the
    // centred tile column.
    const int index = _layout.indexAt(pos.y() + _scroll());
    return index >= 0 && tileRect(index).contains(pos) ? index : -1;
}

void ThumbnailListView::_updateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // With 5000 px of content and a 600 px view the range is 0 to 4400; content shorter than the
    // view gives 0.
    bar->setRange(0, qMax(0, _layout.contentHeight() - viewport()->height()));
}

void ThumbnailListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A width change recentres the tiles, and a height change alters the page step and the range.
    _layout.setViewportWidth(viewport()->width());
    _updateScrollRange();
}

void ThumbnailListView::scrollContentsBy(int dx, int dy) {
    QAbstractScrollArea::scrollContentsBy(dx, dy);
    // The tiles moved under a resting pointer.
    if (_dragging)
        _dragTo(_dragPos);
    else if (viewport()->underMouse())
        _setHovered(_indexAt(viewport()->mapFromGlobal(QCursor::pos())));
}

void ThumbnailListView::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    // Timers stop while hidden; paintEvent restarts the spinner once a waiting tile is painted
    // again.
    _spinner.stop();
    _autoScroller.stop();
}

ThumbnailTile ThumbnailListView::_tileFor(int index, const QRect& box) {
    ThumbnailTile tile;
    tile.index = index;
    // _currentPage is 1-based, while tile indices are 0-based.
    tile.isCurrent = index + 1 == _currentPage;
    tile.isSelected = _selection.contains(index);
    tile.rendering = _rendering;
    // Hover effects are suppressed during a drag.
    tile.hovered = index == _hovered && !_dragging;
    tile.pressedButton = index == _pressIndex ? _pressButton : TileButton::none;
    tile.lifted = _dragging && index == _pressIndex;
    tile.spinnerPhase = _spinnerPhase;
    if (const std::optional<QString> file = PageThumbnailsPanel::_imageFor(_thumbnails, index)) {
        tile.hasPicture = true;
        const qreal dpr = devicePixelRatioF();
        // Pictures are decoded at device pixels, so on a 2× screen a 124 × 175 box asks for 248 ×
        // 350.
        tile.picture = _images.image(*file, QSize(qCeil(box.width() * dpr), qCeil(box.height() * dpr)));
    }
    return tile;
}

void ThumbnailListView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), theme::surface);
    const int scroll = _scroll();
    const QRect dirty = event->rect();
    // The dirty rect is in viewport coordinates. Adding the scroll gives list coordinates, and
    // only tiles meeting that band are painted.
    const auto [first, last] = _layout.visibleRange(dirty.top() + scroll, dirty.bottom() + scroll);
    const qreal dpr = devicePixelRatioF();
    // waiting covers only the tiles painted this time. That is why the spinner stops only after a
    // full-viewport repaint: a partial one, such as a hover change, may have skipped the waiting
    // tile.
    bool waiting = false;
    for (int i = first; i <= last; ++i) {
        const QRect box = boxRect(i);
        const ThumbnailTile tile = _tileFor(i, box);
        // A tile is waiting when rendering is on and its picture file is not there yet.
        waiting = waiting || (tile.rendering && !tile.hasPicture);
        paintThumbnailTile(painter, tile, box, dpr);
    }
    // The spinners turn only while one of them is on screen.
    if (waiting && !_spinner.isActive())
        _spinner.start();
    else if (!waiting && _spinner.isActive() && dirty == viewport()->rect())
        _spinner.stop();

    // A drag adds two overlays: a drop line in the target gap, 12 px wider than the box, and the
    // lifted tile drawn so the point where it was grabbed stays under the pointer.
    if (_dragging) {
        painter.setRenderHint(QPainter::Antialiasing);
        const int y = _layout.slotY(_dropSlot) - scroll;
        const QRect box = _layout.boxRect(_pressIndex);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::primary);
        painter.drawRoundedRect(QRectF(box.left() - 6, y - dropLineWidth / 2.0, box.width() + 12, dropLineWidth), 1.5,
                                1.5);
        QRect lifted = box.translated(-box.topLeft());
        // _grabOffset was taken at the press, relative to the box's top-left.
        lifted.moveTopLeft(_dragPos - _grabOffset);
        paintLiftedTile(painter, _tileFor(_pressIndex, lifted), lifted, dpr);
    }
}

void ThumbnailListView::_setHovered(int index) {
    if (_hovered == index) return;
    const int previous = _hovered;
    _hovered = index;
    // The shadow reaches a little beyond the tile.
    if (previous >= 0) viewport()->update(tileRect(previous).adjusted(-8, -8, 8, 8));
    if (index >= 0) viewport()->update(tileRect(index).adjusted(-8, -8, 8, 8));
}

void ThumbnailListView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Other buttons, and presses during a drag, get the default handling.
    if (event->button() != Qt::LeftButton || _dragging) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int index = _indexAt(pos);
    _setHovered(index);
    // A press between tiles starts nothing.
    if (index < 0) return;
    _pressIndex = index;
    _pressPos = pos;
    // Whether the press began on a strip button decides later whether moving can start a drag.
    _pressButton = ThumbnailTile::buttonAt(boxRect(index), pos);
    _grabOffset = pos - boxRect(index).topLeft();
    viewport()->update(tileRect(index));
    event->accept();
}

void ThumbnailListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (_pressIndex < 0) {
        _setHovered(_indexAt(pos));
        return;
    }
    // A press on a strip button is a click, never a drag.
    if (_pressButton != TileButton::none) return;
    // A drag begins only after the pointer travels the platform's drag distance, so a small wobble
    // still counts as a click.
    if (!_dragging && (pos - _pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        _dragging = true;
        QToolTip::hideText();
        // The auto-scroll timer runs for the whole drag and checks on each tick whether the
        // pointer is near an edge.
        _autoScroller.start();
    }
    if (_dragging) _dragTo(pos);
}

void ThumbnailListView::_dragTo(const QPoint& pos) {
    _dragPos = pos;
    // The slot is computed in list coordinates, so it stays correct after the list scrolls.
    _dropSlot = _layout.slotAt(pos.y() + _scroll());
    viewport()->update();
}

void ThumbnailListView::_autoScroll() {
    if (!_dragging) {
        _autoScroller.stop();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    int step = 0;
    // Within 28 px of the top or bottom, the list moves 14 px every 30 ms.
    if (_dragPos.y() < autoScrollEdge)
        step = -autoScrollStep;
    else if (_dragPos.y() > viewport()->height() - autoScrollEdge)
        step = autoScrollStep;
    if (step == 0) return;
    const int before = bar->value();
    bar->setValue(before + step);
    // At either end of the range the value does not change, and the drop slot is left as it is.
    if (bar->value() != before) _dragTo(_dragPos);
}

void ThumbnailListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || _pressIndex < 0) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (_dragging) {
        // The final position decides the drop slot before the drag ends.
        _dragTo(pos);
        _finishDrag();
        return;
    }
    const int index = _pressIndex;
    const TileButton button = _pressButton;
    // Press state is cleared first, so every return below leaves the view idle.
    _cancelPress();
    // Releasing over another tile, or over a gap, cancels the click.
    if (_indexAt(pos) != index) return;
    if (button != TileButton::none) {
        // A strip button fires only if the release lands on the same button that was pressed.
        if (ThumbnailTile::buttonAt(boxRect(index), pos) == button) emit tileButtonClicked(index, button);
        return;
    }
    emit tileClicked(index, event->modifiers());
}

void ThumbnailListView::_finishDrag() {
    // Read before _cancelPress clears _pressIndex.
    const int from = _pressIndex;
    // Dropped below its old place, the page ends one slot higher: its own
    // place closes up behind it.
    const int to = _dropSlot > from ? _dropSlot - 1 : _dropSlot;
    // Page 2 dropped into slot 5 gives 4. Slots 2 and 3, the gaps around the page itself, give 2,
    // so there is no move.
    _cancelPress();
    if (from >= 0 && to != from) emit moveRequested(from, to);
}

void ThumbnailListView::_cancelPress() {
    _pressIndex = -1;
    _pressButton = TileButton::none;
    _dragging = false;
    _dropSlot = -1;
    _autoScroller.stop();
    viewport()->update();
}

void ThumbnailListView::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    // During a drag the pointer may leave the viewport without ending the drag, so hover is kept.
    if (!_dragging) _setHovered(-1);
}

void ThumbnailListView::contextMenuEvent(QContextMenuEvent* event) {
    // No menu opens while dragging, nor over the gaps between tiles.
    if (_dragging) return;
    const int index = _indexAt(event->pos());
    if (index < 0) return;
    event->accept();
    // The global position is passed up so the panel can open its menu at the pointer.
    emit contextMenuRequested(index, event->globalPos());
}

bool ThumbnailListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Only the strip buttons of the tile under the pointer have tooltips.
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = _indexAt(help->pos());
        // Only the buttons of the hovered tile count.
        const TileButton button =
            index >= 0 && index == _hovered ? ThumbnailTile::buttonAt(boxRect(index), help->pos()) : TileButton::none;
        if (button == TileButton::none || _dragging) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), ThumbnailTile::buttonText(button), viewport(),
                               ThumbnailTile::buttonRect(boxRect(index), button));
        }
        // The tooltip event is always consumed here, shown or not, so the scroll area's default
        // handling never sees it.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace vellumor
