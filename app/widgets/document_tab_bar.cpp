/*
 * Draws the strip of document tabs with a new-tab button, and reports selecting, closing,
 * reordering and new-tab requests as signals. refresh reconciles the _Tab widgets, keyed by entry
 * id, with a list of TabBarEntry: it reuses, creates and discards tabs, then _layoutTabs places
 * them in fixed-width slots following _order. A left press dragged past the start-drag distance
 * hands the tab to the bar: _beginDrag hides it behind a faded picture in _ghost, _dragTo moves
 * that picture and reflows the other tabs around the slot under it, and _endDrag emits tabMoved.
 * The bar's own order changes only when the next refresh arrives.
 */
#include "widgets/document_tab_bar.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include "main/theme.h"
#include "platform/shortcut_text.h"
#include "widgets/accessible_roles.h"
#include "widgets/editor_commands.h"
#include "widgets/material_icons.h"

namespace vellumor {

namespace {

constexpr int tabHeight = 33;       // the tab sits on the bar's bottom line
// The tab ends directly above the bar's last pixel row, where paintEvent draws the outline.
constexpr int tabTop = theme::tabBarHeight - 1 - tabHeight;
constexpr int tabRadius = 7;
constexpr int closeSize = 19;       // the close button's press area, and the empty slot's width
constexpr int dotSize = 7;

}  // namespace

// --- Close button ----------------------------------------------------------------

_CloseButton::_CloseButton(QWidget* parent) : QToolButton(parent) {
    setFixedSize(closeSize, closeSize);
    setIconSize(QSize(13, 13));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 4px; padding: 0; background: transparent; }"
                                 "QToolButton:hover { background: %1; }")
                      .arg(theme::css(theme::withOpacity(theme::white, 0.10))));
    // Sets the first icon and tooltip; setDirty rebuilds both on each call.
    setDirty(false);
}

void _CloseButton::setDirty(bool dirty) {
    _dirty = dirty;
    // A dirty tab's close icon is drawn in the primary colour, and its tooltip names the unsaved
    // changes instead of the shortcut.
    setIcon(icons::icon(QStringLiteral("close"), dirty ? theme::primary : theme::textMuted, 13));
    const QString tip = dirty ? QStringLiteral("Close (unsaved changes)") : withShortcut(QStringLiteral("Close"), commandKeys(EditorCommand::closeDocument));
    setToolTip(tip);
    setAccessibleName(tip);
}

// --- Tab ------------------------------------------------------------------------

_Tab::_Tab(DocumentTabBar* bar, QWidget* parent) : QAbstractButton(parent), _bar(bar) {
    // Fixed to the hint, so every tab is theme::tabWidth wide, which the bar's slot arithmetic
    // relies on.
    setFixedSize(sizeHint());
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    _close = new _CloseButton(this);
    connect(_close, &QToolButton::clicked, this, [this] {
        // Unclosable tabs ignore the button, as they ignore a middle click.
        if (_closable) emit _bar->tabCloseRequested(_entry.id);
    });
    _tooltipTimer.setParent(this);  // a child, so that tests can find the delay by name
    _tooltipTimer.setObjectName(QStringLiteral("tooltipDelay"));
    _tooltipTimer.setSingleShot(true);
    _tooltipTimer.setInterval(tooltipDelayMs);
    connect(&_tooltipTimer, &QTimer::timeout, this, [this] {
        // Checked again when the delay ends: a pointer that left or a drag that began in the
        // meantime suppresses the tooltip.
        if (_hovered && !_dragging) QToolTip::showText(QCursor::pos(), _entry.tooltip, this);
    });
    // Keyboard activation (assistive technology "press") selects the tab.
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The mouse handlers below do not call the base class, so a pointer click never arrives
        // here; it reaches tabSelected through mouseReleaseEvent.
        if (!_dragging) emit _bar->tabSelected(_entry.id);
    });
}

QSize _Tab::sizeHint() const { return QSize(theme::tabWidth, tabHeight); }

void _Tab::setEntry(const TabBarEntry& entry, bool active, bool closable) {
    const bool wasActive = _active;
    _entry = entry;
    _active = active;
    _closable = closable;
    setText(entry.shortLabel);
    setAccessibleDescription(entry.tooltip);
    // Assistive technology hears of a selection change only when the active state actually flips,
    // not on every refresh.
    if (wasActive != active) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    _close->setDirty(entry.dirty);
    _updateTrailing();
    update();
}

void _Tab::_updateTrailing() {
    _close->setVisible(isCloseShown());
    // Right-aligned 8 px from the edge and centred: in the 33-px tab the 19-px button sits at y =
    // 7.
    _close->move(width() - 8 - closeSize, (height() - closeSize) / 2);
}

void _Tab::_setHovered(bool hovered) {
    if (_hovered == hovered) return;
    _hovered = hovered;
    _updateTrailing();
    update();
}

bool _Tab::event(QEvent* event) {
    // The tab shows its own tooltip, after its own delay.
    if (event->type() == QEvent::ToolTip) return true;
    return QAbstractButton::event(event);
}

void _Tab::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    _setHovered(true);
    _tooltipTimer.start();
}

void _Tab::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    _setHovered(false);
    _tooltipTimer.stop();
    // Hides the tooltip only if it is this tab's, leaving any other widget's tooltip alone.
    if (QToolTip::isVisible() && QToolTip::text() == _entry.tooltip) QToolTip::hideText();
}

void _Tab::mousePressEvent(QMouseEvent* event) {
    _tooltipTimer.stop();
    // A left press only records where it happened; whether it becomes a drag or a selection is
    // decided on move and release. Middle presses are accepted so their release comes back here;
    // other buttons are ignored and go on to the parent.
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        _dragging = false;
        _pressPos = event->position().toPoint();
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    event->ignore();
}

void _Tab::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressed) {
        // The pointer rests: restart the tooltip's delay.
        if (_hovered && !QToolTip::isVisible()) _tooltipTimer.start();
        return;
    }
    const QPoint pos = event->position().toPoint();
    // The drag starts once the Manhattan distance from the press reaches the platform's start-drag
    // distance; with a distance of 10, a move from (20, 10) to (26, 15) gives 11 and starts it.
    if (!_dragging && (pos - _pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        _dragging = true;
        // The press point, not the current one, is handed over, so the floating tab keeps the
        // offset at which it was grabbed.
        _bar->_beginDrag(this, mapToGlobal(_pressPos));
    }
    if (_dragging) _bar->_dragTo(event->globalPosition().toPoint());
}

void _Tab::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        // A middle click closes only when released inside a closable tab.
        if (rect().contains(event->position().toPoint()) && _closable) emit _bar->tabCloseRequested(_entry.id);
        return;
    }
    // Releases of other buttons, or releases without a left press first, do nothing.
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    // A finished drag never selects the tab.
    if (_dragging) {
        _dragging = false;
        _bar->_endDrag();
        return;
    }
    if (rect().contains(event->position().toPoint())) emit _bar->tabSelected(_entry.id);
}

void _Tab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath shape;
    // Straight sides with square bottom corners reaching one pixel past the rect to cover its last
    // row and column, and top corners rounded with quadratic curves of radius tabRadius.
    shape.moveTo(r.left(), r.bottom() + 1);
    shape.lineTo(r.left(), r.top() + tabRadius);
    shape.quadTo(r.left(), r.top(), r.left() + tabRadius, r.top());
    shape.lineTo(r.right() + 1 - tabRadius, r.top());
    shape.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + tabRadius);
    shape.lineTo(r.right() + 1, r.bottom() + 1);
    shape.closeSubpath();
    // An inactive tab that is not hovered leaves the bar's background showing.
    if (_active)
        p.fillPath(shape, theme::surface);
    else if (_hovered)
        p.fillPath(shape, theme::surfaceRaised);
    if (_active) {
        p.save();
        // The 2-px primary stripe is clipped to the shape, so it follows the rounded top corners.
        p.setClipPath(shape);
        p.fillRect(QRectF(r.left(), r.top(), r.width(), 2), theme::primary);
        p.restore();
    }

    // The icon sits at x = 10 and is 14 px wide; with the 7-px gap the label starts at x = 31.
    qreal x = 10;
    const qreal cy = r.center().y() + 0.5;
    p.drawPixmap(QPointF(x, cy - 7),
                 icons::pixmap(QStringLiteral("picture_as_pdf"), 14, _active ? theme::primary : theme::textMuted,
                               devicePixelRatioF()));
    x += 14 + 7;

    // Trailing element: the unsaved dot (4 before, 8 after), the close
    // button, or an empty slot of the close button's width.
    const qreal trailing = isDotShown() ? 4 + dotSize + 8 : 8 + closeSize;
    const qreal labelWidth = r.width() - trailing - x - 2;
    QFont f = font();
    f.setPointSizeF(theme::pxToPt(12.5));
    f.setWeight(_active ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(_active ? theme::text : theme::textMuted);
    const QFontMetricsF metrics(f);
    p.drawText(QRectF(x, r.top(), labelWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               metrics.elidedText(_entry.shortLabel, Qt::ElideRight, labelWidth));
    if (isDotShown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::primary);
        // The dot's right edge sits 8 px from the tab's, centred on the icon's line.
        p.drawEllipse(QRectF(r.width() - 8 - dotSize, cy - dotSize / 2.0, dotSize, dotSize));
    }
}

// --- Bar --------------------------------------------------------------------------

DocumentTabBar::DocumentTabBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DocumentTabBar"));
    setFixedHeight(theme::tabBarHeight);
    installAccessibleRoles();
    setAccessibleName(QStringLiteral("Document tabs"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 4, 0);
    row->setSpacing(4);

    _scroll = new QScrollArea(this);
    _scroll->setFocusPolicy(Qt::NoFocus);  // the tabs are reached with Ctrl+Tab, not by focusing the strip
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Created without a parent; setWidget makes the scroll area its owner.
    _strip = new QWidget;
    // Assistive technology hears the strip as the page tab list.
    _strip->setObjectName(QStringLiteral("DocumentTabStrip"));
    _strip->setAccessibleName(QStringLiteral("Open documents"));
    _strip->setFixedHeight(theme::tabBarHeight);
    _scroll->setWidget(_strip);
    // Not resizable, so the strip keeps the width _layoutTabs gives it and the scroll area scrolls
    // across it, as ensureWidgetVisible does in refresh.
    _scroll->setWidgetResizable(false);
    row->addWidget(_scroll, 1);

    _newTab = new QToolButton(this);
    _newTab->setIcon(icons::icon(QStringLiteral("add"), theme::textMuted, 18));
    _newTab->setIconSize(QSize(18, 18));
    _newTab->setAutoRaise(true);
    const QString newTabText = withShortcut(QStringLiteral("New tab"), commandKeys(EditorCommand::newTab));
    _newTab->setToolTip(newTabText);
    _newTab->setAccessibleName(newTabText);
    _newTab->setFocusPolicy(Qt::NoFocus);
    _newTab->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; padding: 4px; }"
                                          "QToolButton:hover { background: %1; }")
                               .arg(theme::css(theme::surfaceRaised)));
    connect(_newTab, &QToolButton::clicked, this, &DocumentTabBar::newTabRequested);
    row->addWidget(_newTab, 0, Qt::AlignVCenter);

    // A child of the bar rather than the strip, moved in bar coordinates; being transparent to the
    // mouse, it never takes pointer events from what lies under it.
    _ghost = new QLabel(this);
    _ghost->setAttribute(Qt::WA_TranslucentBackground);
    _ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    _ghost->hide();

}

void DocumentTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::surfaceHigh);
    p.fillRect(QRect(0, height() - 1, width(), 1), theme::outline);
}

void DocumentTabBar::refresh(const QList<TabBarEntry>& tabs, int activeIndex) {
    QHash<int, _Tab*> kept;
    _order.clear();
    const int count = int(tabs.size());
    for (int i = 0; i < count; ++i) {
        const TabBarEntry& entry = tabs[i];
        // take removes each reused tab from _tabs, so once the loop ends _tabs holds only tabs
        // whose ids no longer appear.
        _Tab* tab = _tabs.take(entry.id);
        if (!tab) {
            tab = new _Tab(this, _strip);
            tab->show();
        }
        tab->setEntry(entry, i == activeIndex, isClosable(count, entry.hasDocument));
        kept.insert(entry.id, tab);
        _order.append(entry.id);
    }
    // Tabs that are gone.
    for (_Tab* tab : std::as_const(_tabs)) {
        // A drag on a vanishing tab is ended first, so _dragTab never refers to a tab scheduled
        // for deletion.
        if (tab == _dragTab) _endDrag();
        // deleteLater defers destruction to the event loop, so a tab whose own signal led to this
        // refresh is not destroyed while its handler is still running; hiding takes it off screen
        // at once.
        tab->deleteLater();
        tab->hide();
    }
    _tabs = kept;
    _layoutTabs();
    // Margins of 0 scroll only as far as needed to bring the active tab fully into view.
    if (activeIndex >= 0 && activeIndex < count) _scroll->ensureWidgetVisible(_tabs.value(_order[activeIndex]), 0, 0);
}

QList<_Tab*> DocumentTabBar::tabWidgets() const {
    QList<_Tab*> out;
    // In display order, following _order.
    for (int id : _order) out.append(_tabs.value(id));
    return out;
}

void DocumentTabBar::_layoutTabs() {
    // During a drag the dragged tab leaves the sequence and the others skip the drop slot: with A,
    // B, C, D, B dragged and drop 0, A, C and D take slots 1, 2 and 3.
    const int drop = _dragTab ? _dropIndex() : -1;
    QList<int> order = _order;
    if (_dragTab) order.removeOne(_dragTab->entry().id);
    int slot = 0;
    for (int id : order) {
        if (slot == drop) ++slot;  // leave a gap where the dragged tab would land
        _tabs.value(id)->move(slot * theme::tabWidth, tabTop);
        ++slot;
    }
    // The dragged tab, hidden meanwhile, is also placed in the drop slot.
    if (_dragTab) _dragTab->move(drop * theme::tabWidth, tabTop);
    // The strip is as wide as all tabs side by side, the dragged one included.
    _strip->setFixedWidth(int(_order.size()) * theme::tabWidth);
}

void DocumentTabBar::_beginDrag(_Tab* tab, const QPoint& globalPos) {
    _dragTab = tab;
    _dragFrom = int(_order.indexOf(tab->entry().id));
    // The x offset of the press inside the tab, kept so the ghost stays under the same point of
    // the pointer.
    _grabOffset = tab->mapFromGlobal(globalPos).x();
    // The dragged tab floats on a transparent surface while its slot stays empty.
    QPixmap picture = tab->grab();
    // The device pixel ratio is copied so the picture is not drawn enlarged on high-DPI screens;
    // the tab is painted into it at 85 % opacity.
    QPixmap faded(picture.size());
    faded.setDevicePixelRatio(picture.devicePixelRatio());
    faded.fill(Qt::transparent);
    {
        QPainter p(&faded);
        p.setOpacity(0.85);
        p.drawPixmap(0, 0, picture);
    }
    _ghost->setPixmap(faded);
    _ghost->resize(tab->size());
    // Mapped from strip to bar coordinates, which accounts for the scroll offset.
    _ghost->move(_strip->mapTo(this, tab->pos()));
    _ghost->show();
    _ghost->raise();
    // Hidden so its slot shows empty while the ghost moves.
    tab->setVisible(false);
}

void DocumentTabBar::_dragTo(const QPoint& globalPos) {
    if (!_dragTab) return;
    // Horizontal only: the ghost's left edge follows the pointer minus the grab offset, clamped
    // between the strip's start and the start of its last slot, while its height stays on the tab
    // row.
    const int x = mapFromGlobal(globalPos).x() - _grabOffset;
    const int minX = _strip->mapTo(this, QPoint(0, 0)).x();
    const int maxX = minX + qMax(0, _strip->width() - theme::tabWidth);
    _ghost->move(qBound(minX, x, maxX), _strip->mapTo(this, QPoint(0, tabTop)).y());
    _layoutTabs();
}

int DocumentTabBar::_dropIndex() const {
    // The slot under the centre of the floating tab.
    const int centre = _strip->mapFrom(this, _ghost->pos()).x() + theme::tabWidth / 2;
    // Clamped to 0 … count − 1, or 0 when there are no tabs.
    return qBound(0, centre / theme::tabWidth, qMax(0, int(_order.size()) - 1));
}

void DocumentTabBar::_endDrag() {
    if (!_dragTab) return;
    // Read from the ghost's last position before the drag state is cleared.
    const int to = _dropIndex();
    const int from = _dragFrom;
    _dragTab->setVisible(true);
    // Cleared before _layoutTabs, so every tab, the dragged one included, goes back to its slot in
    // _order; the new position only appears with a refresh after tabMoved.
    _dragTab = nullptr;
    _dragFrom = -1;
    _ghost->hide();
    _layoutTabs();
    // A drop back on the starting slot emits nothing.
    if (from >= 0 && to != from) emit tabMoved(from, to);
}

}  // namespace vellumor
