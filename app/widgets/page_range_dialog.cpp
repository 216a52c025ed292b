/*
 * A modal page picker in which a typed page range and a painted grid of tiles edit one shared QSet
 * of 0-based page indices. Typing parses the field into the set. Tapping a tile, pressing Space or
 * choosing "Select all" changes the set and writes the formatted set back into the field; the
 * rewriting flag keeps that write from being parsed again. After every change the counter is
 * updated, the action button is enabled only for a non-empty selection, and the grid repaints. The
 * grid reads the set through a pointer. pick runs the dialog as a coroutine and yields the sorted
 * selection when it is accepted.
 */
#include "widgets/page_range_dialog.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "main/theme.h"
#include "services/page_range.h"
#include "widgets/awaited_dialog.h"

namespace vellumor {

namespace {

// Grid geometry: the tile width follows from the viewport width, the column count and the gap, and
// the tile height from the aspect ratio.
constexpr int columns = 8;
constexpr int gap = 8;
constexpr qreal aspect = 1.3;  // tile width : tile height
constexpr int inset = 2;       // keeps the outline of edge tiles inside the viewport

// The page tiles, painted rather than built from widgets: a document of ten
// thousand pages opens as fast as one of ten. Only the rows in view are drawn
// and a click is hit-tested against the tile geometry.
class PageTileGrid : public QAbstractScrollArea {
public:
    // The grid reads the dialog's set through the pointer and reports taps through toggle. It
    // never changes the set itself, so the owner must keep the set alive and call selectionChanged
    // after changing it.
    PageTileGrid(int pageCount, const QSet<int>* selected, std::function<void(int)> toggle, QWidget* parent)
        : QAbstractScrollArea(parent), _pageCount(pageCount), _selected(selected), _toggle(std::move(toggle)) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // StrongFocus lets the grid take focus by Tab or by click, so the arrow keys reach
        // keyPressEvent.
        setFocusPolicy(Qt::StrongFocus);
        // Mouse tracking delivers moves with no button pressed, which the hover highlight needs.
        viewport()->setMouseTracking(true);
        viewport()->setAutoFillBackground(false);
    }

    QSizeF tileSize() const {
        // The width ignores whether the scroll bar shows, so that showing it
        // never changes the layout that decided to show it.
        const int width = contentsRect().width() - verticalScrollBar()->sizeHint().width() - 2 * inset;
        // Example: contents width 560 and a scroll bar hint of 12 leave 560 - 12 - 4 = 544; (544 -
        // 7 * 8) / 8 = 61 wide, and 61 / 1.3 ≈ 46.9 high. The width is at least 1 however small
        // the viewport.
        const qreal w = std::max<qreal>(1, (width - (columns - 1) * gap) / qreal(columns));
        return {w, w / aspect};
    }

    // The distance from one row's top to the next row's top.
    qreal rowPitch() const { return tileSize().height() + gap; }

    // The tile of `index` in viewport coordinates at the current scroll position.
    QRectF tileRect(int index) const {
        const QSizeF size = tileSize();
        const int row = index / columns;
        const int column = index % columns;
        // Tiles live in content coordinates, shifted up by the scroll value. Example: index 9 is
        // row 1, column 1.
        return {inset + column * (size.width() + gap), inset + row * rowPitch() - verticalScrollBar()->value(),
                size.width(), size.height()};
    }

    int tileAt(const QPoint& point) const {
        const QSizeF size = tileSize();
        const qreal x = point.x() - inset;
        // Converts the point to content coordinates, then finds the column and row by dividing by
        // the tile pitches.
        const qreal y = point.y() - inset + verticalScrollBar()->value();
        if (x < 0 || y < 0) return -1;
        const int column = int(x / (size.width() + gap));
        const int row = int(y / rowPitch());
        // Points to the right of the last column would otherwise map to an index in the next row.
        if (column >= columns) return -1;
        const int index = row * columns + column;
        if (index >= _pageCount || !tileRect(index).contains(point)) return -1;  // the gaps select nothing
        return index;
    }

    void ensureVisible(int index) {
        if (index < 0 || index >= _pageCount) return;
        const QRectF rect = tileRect(index);
        QScrollBar* bar = verticalScrollBar();
        // Scrolls by the smallest amount that brings the tile inside the inset: up when it is
        // above, down when it is below, not at all when it is already in view.
        if (rect.top() < inset)
            bar->setValue(bar->value() + int(std::floor(rect.top() - inset)));
        else if (rect.bottom() > viewport()->height() - inset)
            bar->setValue(bar->value() + int(std::ceil(rect.bottom() - viewport()->height() + inset)));
    }

    // The selection lives in the dialog, so here there is only repainting to do.
    void selectionChanged() { viewport()->update(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        // The scroll range depends on the tile size, which depends on the width, so every resize
        // recomputes it.
        _updateScrollRange();
    }

    void paintEvent(QPaintEvent* event) override {
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        const QSizeF size = tileSize();
        const qreal pitch = rowPitch();
        const int scroll = verticalScrollBar()->value();
        const QRect dirty = event->rect();
        // Paints only the rows that meet the dirty rectangle, converted to content y. Example:
        // pitch 54.9, scroll 1000, dirty top 0 gives row int(998 / 54.9) = 18. The max with 0
        // covers the inset strip above row 0.
        const int firstRow = std::max(0, int((dirty.top() + scroll - inset) / pitch));
        const int lastRow = int((dirty.bottom() + scroll - inset) / pitch);

        QFont font = p.font();
        // The page number grows with the tile height, held between 10 and 15 pixels.
        font.setPointSizeF(theme::pxToPt(std::clamp(size.height() * 0.3, 10.0, 15.0)));
        p.setFont(font);
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = 0; column < columns; ++column) {
                const int index = row * columns + column;
                // The first index past the last page ends painting, because every later tile has a
                // larger index.
                if (index >= _pageCount) return;
                _paintTile(p, index, tileRect(index));
            }
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        // Remembers the tile under a left press; any other button clears it.
        _pressed = event->button() == Qt::LeftButton ? tileAt(event->position().toPoint()) : -1;
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // std::exchange clears the press in every case, so a release with no matching press does
        // nothing.
        const int pressed = std::exchange(_pressed, -1);
        if (event->button() != Qt::LeftButton || pressed < 0) return;
        if (tileAt(event->position().toPoint()) != pressed) return;  // dragged off the tile: no tap
        // A tap also moves the keyboard tile to the tapped page.
        _current = pressed;
        _toggle(pressed);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const int hovered = tileAt(event->position().toPoint());
        // Repaints only when the hovered tile changes, not on every move.
        if (hovered == _hovered) return;
        _hovered = hovered;
        viewport()->update();
    }

    void leaveEvent(QEvent* event) override {
        QAbstractScrollArea::leaveEvent(event);
        _hovered = -1;
        viewport()->update();
    }

    // Arrow keys, Page Up/Down, Home and End move the keyboard tile; Space toggles it.
    void keyPressEvent(QKeyEvent* event) override {
        // With no pages there is nothing to move to, so keys go to the base class.
        if (_pageCount == 0) return QAbstractScrollArea::keyPressEvent(event);
        // The number of whole rows in the viewport, at least 1, sets the Page Up/Down step.
        const int rowsPerPage = std::max(1, int(viewport()->height() / rowPitch()));
        // With no keyboard tile yet, moves start from tile 0: Right gives 1, and Space toggles
        // page 1.
        int next = std::max(_current, 0);
        switch (event->key()) {
        case Qt::Key_Left: next -= 1; break;
        case Qt::Key_Right: next += 1; break;
        case Qt::Key_Up: next -= columns; break;
        case Qt::Key_Down: next += columns; break;
        case Qt::Key_PageUp: next -= rowsPerPage * columns; break;
        case Qt::Key_PageDown: next += rowsPerPage * columns; break;
        case Qt::Key_Home: next = 0; break;
        case Qt::Key_End: next = _pageCount - 1; break;
        // next is already in range here, because _current is either -1, taken as 0, or was clamped
        // earlier.
        case Qt::Key_Space:
            _current = next;
            _toggle(next);
            return;
        default: return QAbstractScrollArea::keyPressEvent(event);
        }
        // Moves past either end stop at the first or last page: Down from index 60 of 64 pages
        // gives 68, clamped to 63.
        _current = std::clamp(next, 0, _pageCount - 1);
        ensureVisible(_current);
        viewport()->update();
    }

    void focusInEvent(QFocusEvent* event) override {
        QAbstractScrollArea::focusInEvent(event);
        // The dashed keyboard outline is drawn only while the grid has focus, so focus changes
        // repaint.
        viewport()->update();
    }

    void focusOutEvent(QFocusEvent* event) override {
        QAbstractScrollArea::focusOutEvent(event);
        viewport()->update();
    }

private:
    void _updateScrollRange() {
        // Rounds up: 17 pages in 8 columns fill 3 rows.
        const int rows = (_pageCount + columns - 1) / columns;
        // The rows' pitches, less the gap after the last row, plus the inset above and below; 0
        // without pages.
        const qreal contentHeight = rows > 0 ? rows * rowPitch() - gap + 2 * inset : 0;
        QScrollBar* bar = verticalScrollBar();
        // The maximum is how far the content is taller than the viewport; 0 when everything fits,
        // which hides the as-needed bar.
        bar->setRange(0, std::max(0, int(std::ceil(contentHeight)) - viewport()->height()));
        bar->setPageStep(viewport()->height());
        // One arrow step of the scroll bar moves half a row.
        bar->setSingleStep(std::max(1, int(rowPitch() / 2)));
    }

    void _paintTile(QPainter& p, int index, const QRectF& rect) const {
        const bool selected = _selected->contains(index);
        // Moving the outline in by half a pixel keeps it inside the tile and on pixel centres.
        const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = selected ? theme::primaryContainer : theme::surfaceHigh;
        if (index == _hovered) fill = fill.lighter(125);
        p.setBrush(fill);
        p.setPen(QPen(selected ? theme::primary : theme::outline, selected ? 2 : 1));
        p.drawRoundedRect(r, 6, 6);
        // The keyboard tile gets a dashed inner outline, only while the grid has focus.
        if (hasFocus() && index == _current) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(theme::text, 1, Qt::DashLine));
            p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 4, 4);
        }
        p.setPen(selected ? theme::text : theme::textMuted);
        // Tiles show 1-based page numbers.
        p.drawText(rect, Qt::AlignCenter, QString::number(index + 1));
    }

    const int _pageCount;
    const QSet<int>* _selected;
    std::function<void(int)> _toggle;
    // -1 means no tile for each of the press, the hover and the keyboard tile.
    int _pressed = -1;
    int _hovered = -1;
    int _current = -1;
};

}  // namespace

// Owned by the dialog and deleted in its destructor. The widgets are Qt children of the dialog;
// selected is the single record of the selection, read by the grid.
struct PageRangeDialog::Parts {
    int pageCount = 0;
    QSet<int> selected;
    // Set while the dialog writes the field itself, so that text is not parsed back.
    bool rewriting = false;
    QLineEdit* field = nullptr;
    PageTileGrid* grid = nullptr;
    QLabel* counter = nullptr;
    QPushButton* action = nullptr;
};

PageRangeDialog::PageRangeDialog(int pageCount, QString title, QString actionLabel, QSet<int> initialSelection,
                                 QWidget* parent)
    : QDialog(parent), _parts(new Parts) {
    // A negative page count is treated as an empty document.
    _parts->pageCount = std::max(0, pageCount);
    // Indices outside the document would count without a tile to show them.
    for (int index : std::as_const(initialSelection))
        if (index >= 0 && index < _parts->pageCount) _parts->selected.insert(index);

    setWindowTitle(title);
    setAccessibleName(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);

    auto* heading = new QLabel(title, this);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(theme::pxToPt(18));
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto* content = new QWidget(this);
    // A fixed size keeps the dialog the same size for any page count.
    content->setFixedSize(540, 420);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* fieldLabel = new QLabel(QStringLiteral("Pages"), content);
    _parts->field = new QLineEdit(content);
    _parts->field->setAccessibleName(QStringLiteral("Pages"));
    _parts->field->setPlaceholderText(QStringLiteral("e.g. 1-3, 7, 12-"));
    fieldLabel->setBuddy(_parts->field);
    column->addWidget(fieldLabel);
    column->addWidget(_parts->field);
    column->addSpacing(4);

    // The lambda captures the dialog, and the grid is the dialog's child, so it cannot outlive it.
    _parts->grid = new PageTileGrid(
        _parts->pageCount, &_parts->selected, [this](int index) { _toggle(index); }, content);
    _parts->grid->setAccessibleName(QStringLiteral("Pages grid"));
    column->addWidget(_parts->grid, 1);

    _parts->counter = new QLabel(content);
    QPalette counterPalette = _parts->counter->palette();
    counterPalette.setColor(QPalette::WindowText, theme::textMuted);
    _parts->counter->setPalette(counterPalette);
    column->addWidget(_parts->counter);
    layout->addWidget(content);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* selectAll = new QPushButton(QStringLiteral("Select all"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    _parts->action = new QPushButton(actionLabel, this);
    // With autoDefault off, focusing these buttons does not make them the default, so Enter keeps
    // going to the action button.
    for (QPushButton* button : {selectAll, cancel}) {
        button->setProperty("role", QStringLiteral("text"));
        button->setAutoDefault(false);
    }
    _parts->action->setProperty("role", QStringLiteral("primary"));
    _parts->action->setAutoDefault(false);
    _parts->action->setDefault(true);  // Enter in the field confirms, while the button is enabled
    actions->addWidget(selectAll);
    actions->addWidget(cancel);
    actions->addWidget(_parts->action);
    layout->addLayout(actions);

    connect(selectAll, &QPushButton::clicked, this, [this] { _selectAll(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_parts->action, &QPushButton::clicked, this, [this] {
        // Checks for an empty selection again at click time, besides the button being disabled
        // then.
        if (!_parts->selected.isEmpty()) accept();
    });
    // textChanged also fires for setText, which is why _rewriteText raises the rewriting flag.
    connect(_parts->field, &QLineEdit::textChanged, this, [this](const QString& text) { _textEdited(text); });

    // Tab moves from the field to the grid.
    setTabOrder(_parts->field, _parts->grid);
    // Formats the filtered starting selection into the field, then brings the counter, button and
    // grid in line with it.
    _rewriteText();
    _selectionChanged();
    _parts->field->setFocus();
}

PageRangeDialog::~PageRangeDialog() { delete _parts; }

void PageRangeDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Scrolls the tile of the lowest selected page into view when the dialog is shown.
    _parts->field->setFocus();
    if (!_parts->selected.isEmpty())
        _parts->grid->ensureVisible(*std::min_element(_parts->selected.cbegin(), _parts->selected.cend()));
}

void PageRangeDialog::_textEdited(const QString& text) {
    if (_parts->rewriting) return;
    // Typed text replaces the whole selection. The field is not rewritten here, so what the user
    // typed stays as typed.
    const QList<int> parsed = parsePageRange(text, _parts->pageCount);
    _parts->selected = QSet<int>(parsed.cbegin(), parsed.cend());
    _selectionChanged();
}

void PageRangeDialog::_toggle(int index) {
    // remove returns false when the page was not selected, and then it is added: one call both
    // adds and removes.
    if (!_parts->selected.remove(index)) _parts->selected.insert(index);
    _selectionChanged();
    _rewriteText();
}

void PageRangeDialog::_selectAll() {
    _parts->selected.clear();
    // Reserves room once, so adding ten thousand pages does not grow the set step by step.
    _parts->selected.reserve(_parts->pageCount);
    for (int index = 0; index < _parts->pageCount; ++index) _parts->selected.insert(index);
    _selectionChanged();
    _rewriteText();
}

void PageRangeDialog::_rewriteText() {
    // The flag is up during setText, so the directly connected _textEdited returns early; without
    // it the formatted text would be parsed back into the set.
    _parts->rewriting = true;
    _parts->field->setText(_formatSelection(_parts->selected));
    _parts->rewriting = false;
}

void PageRangeDialog::_selectionChanged() {
    _parts->counter->setText(
        QStringLiteral("%1 of %2 pages selected").arg(_parts->selected.size()).arg(_parts->pageCount));
    // An empty selection cannot be confirmed.
    _parts->action->setEnabled(!_parts->selected.isEmpty());
    _parts->grid->selectionChanged();
}

QList<int> PageRangeDialog::selection() const {
    // QSet has no order, so the indices are sorted to give them ascending.
    QList<int> sorted(_parts->selected.cbegin(), _parts->selected.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QCoro::Task<std::optional<QList<int>>> PageRangeDialog::pick(int pageCount, QString title, QString actionLabel,
                                                             QSet<int> initialSelection, QWidget* parent) {
    // Held by a guard: the parent may close (and delete it) while it is open.
    QPointer<PageRangeDialog> dialog = new PageRangeDialog(pageCount, title, actionLabel, initialSelection, parent);
    const int outcome = co_await openAndAwait(dialog);
    // A null guard means the dialog was deleted while open, and that counts as cancelled.
    if (!dialog) co_return std::nullopt;
    std::optional<QList<int>> chosen;
    // Any outcome other than Accepted gives no selection.
    if (outcome == QDialog::Accepted) chosen = dialog->selection();
    // deleteLater leaves the deletion to the event loop.
    dialog->deleteLater();
    co_return chosen;
}

QString PageRangeDialog::_formatSelection(const QSet<int>& selected) {
    QList<int> sorted(selected.cbegin(), selected.cend());
    std::sort(sorted.begin(), sorted.end());
    QStringList runs;
    for (qsizetype i = 0; i < sorted.size();) {
        qsizetype j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
        runs << (i == j ? QString::number(sorted[i] + 1)
                        : QStringLiteral("%1-%2").arg(sorted[i] + 1).arg(sorted[j] + 1));
        i = j + 1;
    }
    return runs.join(QStringLiteral(", "));
}

QLineEdit* PageRangeDialog::_field() const { return _parts->field; }
QLabel* PageRangeDialog::_counter() const { return _parts->counter; }
QPushButton* PageRangeDialog::_actionButton() const { return _parts->action; }
QAbstractScrollArea* PageRangeDialog::_grid() const { return _parts->grid; }

QRect PageRangeDialog::_tileRect(int index) const {
    // Scrolls first, so the rectangle is in viewport coordinates at the new scroll position.
    _parts->grid->ensureVisible(index);
    return _parts->grid->tileRect(index).toRect();
}

}  // namespace vellumor
