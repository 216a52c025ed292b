/*
 * Builds the thumbnails panel from a header, a body that switches between the tile list and an
 * error view, and a selection bar, and turns the list's signals into calls on the editor's
 * callbacks. All document state arrives through refresh, which stores a copy in Parts and then
 * restyles the header, body and bar from it. Nothing here changes the selection directly: it asks
 * for a new one through onSelectionChanged and waits for the next refresh. The constructor ends
 * with an empty refresh, so the stored props exist before any handler or _update method reads
 * them. The anchor is the only state the panel keeps of its own.
 */
#include "widgets/thumbnails/page_thumbnails_panel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "main/theme.h"
#include "widgets/material_icons.h"
#include "widgets/thumbnails/small_spinner.h"
#include "widgets/thumbnails/thumbnail_list_view.h"

namespace vellumor {

namespace {

constexpr double headerTextPx = 12;
constexpr int headerSpinnerSide = 14;
constexpr int iconButtonSide = 28;
constexpr int iconSide = 18;
constexpr int errorIconSide = 40;

// Makes a flat square button showing `icon` tinted `colour`, with an 18 px icon in a 28 px box.
// The tooltip doubles as the accessible name, so screen readers announce the same words the
// pointer shows. The hover background comes from the style sheet.
QToolButton* iconButton(const QString& icon, const QString& tip, const QColor& colour, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(icons::icon(icon, colour, iconSide));
    button->setIconSize(QSize(iconSide, iconSide));
    button->setFixedSize(iconButtonSide, iconButtonSide);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; padding: 0; }"
                                         "QToolButton:hover { background: %1; }")
                              .arg(theme::css(theme::surfaceHigh)));
    return button;
}

// Field-by-field equality of two props, which refresh uses to skip repeated state. Every field
// takes part, so any change gets through, even one only to the error text.
bool sameProps(const PageThumbnailsProps& a, const PageThumbnailsProps& b) {
    return a.pageCount == b.pageCount && a.currentPage == b.currentPage && a.rendering == b.rendering &&
           a.renderError == b.renderError && a.selection == b.selection && a.thumbnails == b.thumbnails &&
           a.pageInfos == b.pageInfos;
}

}  // namespace

// Private state behind the _parts pointer: the callbacks, the last props, the selection anchor,
// and the child widgets the _update methods restyle. The widgets are Qt children of the panel and
// die with it; only Parts itself is deleted by hand.
struct PageThumbnailsPanel::Parts {
    PageThumbnailsCallbacks callbacks;
    std::optional<PageThumbnailsProps> props;
    // 0-based. Plain and Ctrl clicks set it, Shift clicks keep it, and refresh drops it once it
    // points past the last page.
    std::optional<int> anchor;  // the page last tapped

    QLabel* count = nullptr;
    SmallSpinner* spinner = nullptr;
    QToolButton* selectAll = nullptr;  // "Select all pages" or "Clear selection"
    QStackedWidget* body = nullptr;
    ThumbnailListView* list = nullptr;
    QWidget* errorView = nullptr;
    QLabel* errorText = nullptr;
    QToolButton* retry = nullptr;
    QWidget* selectionBar = nullptr;
    QToolButton* deleteSelection = nullptr;
};

PageThumbnailsPanel::PageThumbnailsPanel(PageThumbnailsCallbacks callbacks, QWidget* parent)
    : QWidget(parent), _parts(new Parts) {
    Parts& d = *_parts;
    d.callbacks = std::move(callbacks);
    setFixedWidth(panelWidth);
    setAccessibleName(QStringLiteral("Thumbnails panel"));

    auto* column = new QVBoxLayout(this);
    // The border on the viewer's side is painted in the last pixel column.
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);

    // Header: the count or the selection, the spinner, select all / clear.
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 6, 8, 6);
    headerRow->setSpacing(8);
    d.count = new QLabel(header);
    QFont countFont = d.count->font();
    // headerTextPx is a pixel size converted by theme::pxToPt, since the font size is set in
    // points here.
    countFont.setPointSizeF(theme::pxToPt(headerTextPx));
    countFont.setBold(true);
    d.count->setFont(countFont);
    d.count->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::textMuted)));
    d.spinner = new SmallSpinner(headerSpinnerSide, header);
    // Hidden until a refresh reports rendering. SmallSpinner turns only while shown, so hiding it
    // also stops its timer.
    d.spinner->hide();
    d.selectAll = iconButton(QStringLiteral("select_all"), QStringLiteral("Select all pages"), theme::textMuted, header);
    // One button with two jobs, decided at click time from the stored props. With any selection it
    // asks for an empty one; otherwise it asks for every page, so 3 pages give {0, 1, 2}.
    // _updateHeader switches the label and icon, not this handler.
    connect(d.selectAll, &QToolButton::clicked, this, [this] {
        Parts& d = *_parts;
        if (!d.props || !d.callbacks.onSelectionChanged) return;
        if (!d.props->selection.isEmpty()) {
            d.callbacks.onSelectionChanged({});
            return;
        }
        QSet<int> all;
        all.reserve(d.props->pageCount);
        for (int i = 0; i < d.props->pageCount; ++i) all.insert(i);
        d.callbacks.onSelectionChanged(all);
    });
    headerRow->addWidget(d.count);
    headerRow->addWidget(d.spinner);
    // The stretch pushes the select-all button to the right edge while the count and spinner stay
    // on the left.
    headerRow->addStretch();
    headerRow->addWidget(d.selectAll);
    column->addWidget(header);

    // Body: the tiles, or the explanation of a failed render.
    d.body = new QStackedWidget(this);
    // Index 0 of the stack is the tile list and index 1 is the error view; _updateBody picks
    // between them by whether renderError is set.
    d.list = new ThumbnailListView(d.body);
    d.body->addWidget(d.list);
    d.errorView = new QWidget(d.body);
    auto* errorColumn = new QVBoxLayout(d.errorView);
    errorColumn->setContentsMargins(16, 16, 16, 16);
    errorColumn->setSpacing(10);
    auto* errorIcon = new QLabel(d.errorView);
    errorIcon->setPixmap(icons::pixmap(QStringLiteral("image_not_supported"), errorIconSide, theme::textMuted,
                                       devicePixelRatioF()));
    errorIcon->setAlignment(Qt::AlignCenter);
    d.errorText = new QLabel(d.errorView);
    d.errorText->setAlignment(Qt::AlignCenter);
    d.errorText->setWordWrap(true);
    // The error text can be selected, so the message can be copied.
    d.errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    d.errorText->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::textMuted)));
    d.retry = new QToolButton(d.errorView);
    d.retry->setText(QStringLiteral("Try again"));
    d.retry->setAccessibleName(QStringLiteral("Try again"));
    d.retry->setCursor(Qt::PointingHandCursor);
    d.retry->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: 1px solid %2; border-radius: 6px; "
                                          "padding: 4px 12px; background: transparent; }"
                                          "QToolButton:hover { background: %3; }")
                               .arg(theme::css(theme::primary), theme::css(theme::outline),
                                    theme::css(theme::surfaceHigh)));
    // Retry only forwards to the editor. The panel leaves the error view when a later refresh
    // clears renderError.
    connect(d.retry, &QToolButton::clicked, this, [this] {
        if (_parts->callbacks.onRetry) _parts->callbacks.onRetry();
    });
    errorColumn->addStretch();
    errorColumn->addWidget(errorIcon);
    errorColumn->addWidget(d.errorText);
    errorColumn->addWidget(d.retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch();
    d.body->addWidget(d.errorView);
    column->addWidget(d.body, 1);

    // Taps go through _handleTap, which holds the Ctrl/Shift selection rules and the anchor.
    connect(d.list, &ThumbnailListView::tileClicked, this, &PageThumbnailsPanel::_handleTap);
    connect(d.list, &ThumbnailListView::contextMenuRequested, this, &PageThumbnailsPanel::_showContextMenu);
    // The key acts like a tile's own actions: on the whole selection when the focused tile is in
    // it, otherwise on that page alone.
    connect(d.list, &ThumbnailListView::deleteKeyPressed, this, [this](int index) {
        // As the selection bar's "Delete": never every page of the document.
        if (!_parts->props || !_parts->callbacks.onDelete) return;
        const QList<int> pages = _targets(index);
        // With 3 pages all selected, Delete gives 3 targets, which is not fewer than 3, so no call
        // is made.
        if (pages.size() < _parts->props->pageCount) _parts->callbacks.onDelete(pages);
    });
    // Strip buttons on a tile: deletePage deletes the targets, and any other button rotates them,
    // clockwise only for rotateRight.
    connect(d.list, &ThumbnailListView::tileButtonClicked, this, [this](int index, TileButton button) {
        const PageThumbnailsCallbacks& c = _parts->callbacks;
        if (button == TileButton::deletePage) {
            if (c.onDelete) c.onDelete(_targets(index));
        } else if (c.onRotate) {
            c.onRotate(_targets(index), button == TileButton::rotateRight);
        }
    });
    // The indices pass through as the list gives them; the list has already turned the drop slot
    // into the page's new index.
    connect(d.list, &ThumbnailListView::moveRequested, this, [this](int from, int to) {
        if (_parts->callbacks.onMove) _parts->callbacks.onMove(from, to);
    });

    // Selection bar: the actions on every selected page.
    d.selectionBar = new QWidget(this);
    d.selectionBar->setObjectName(QStringLiteral("ThumbnailsSelectionBar"));
    // WA_StyledBackground lets the style sheet paint the background of a plain QWidget.
    d.selectionBar->setAttribute(Qt::WA_StyledBackground);
    d.selectionBar->setStyleSheet(QStringLiteral("#ThumbnailsSelectionBar { background: %1; border-top: 1px solid %2; }")
                                      .arg(theme::css(theme::surfaceRaised), theme::css(theme::outline)));
    auto* barRow = new QHBoxLayout(d.selectionBar);
    barRow->setContentsMargins(6, 6, 6, 6);
    barRow->setSpacing(2);
    // Adds one bar button that runs `run` on the ascending selection. The [&] capture of d and
    // barRow serves only the constructor, while the connection keeps its own copies of this and
    // run.
    auto addAction = [&](const QString& icon, const QString& tip, const QColor& colour,
                         std::function<void(const PageThumbnailsCallbacks&, QList<int>)> run) {
        QToolButton* button = iconButton(icon, tip, colour, d.selectionBar);
        connect(button, &QToolButton::clicked, this, [this, run] {
            // The selection is read at click time from the latest props, not when the button was
            // made. An empty selection does nothing.
            const QList<int> pages = _sortedSelection();
            if (!pages.isEmpty()) run(_parts->callbacks, pages);
        });
        barRow->addWidget(button);
        return button;
    };
    // Stretches on both sides centre the five buttons.
    barRow->addStretch();
    addAction(QStringLiteral("rotate_left"), QStringLiteral("Rotate left"), theme::text,
              [](const PageThumbnailsCallbacks& c, QList<int> pages) {
                  if (c.onRotate) c.onRotate(pages, false);
              });
    addAction(QStringLiteral("rotate_right"), QStringLiteral("Rotate right"), theme::text,
              [](const PageThumbnailsCallbacks& c, QList<int> pages) {
                  if (c.onRotate) c.onRotate(pages, true);
              });
    addAction(QStringLiteral("content_copy"), QStringLiteral("Duplicate"), theme::text,
              [](const PageThumbnailsCallbacks& c, QList<int> pages) {
                  if (c.onDuplicate) c.onDuplicate(pages);
              });
    addAction(QStringLiteral("open_in_new"), QStringLiteral("Extract into a new document"), theme::text,
              [](const PageThumbnailsCallbacks& c, QList<int> pages) {
                  if (c.onExtract) c.onExtract(pages);
              });
    // The Delete button is kept so _updateSelectionBar can disable it when every page is selected.
    d.deleteSelection = addAction(QStringLiteral("delete_outline"), QStringLiteral("Delete"), theme::error,
                                  [](const PageThumbnailsCallbacks& c, QList<int> pages) {
                                      if (c.onDelete) c.onDelete(pages);
                                  });
    barRow->addStretch();
    // _updateSelectionBar shows the bar only while something is selected.
    d.selectionBar->hide();
    column->addWidget(d.selectionBar);

    // This sets d.props. Every _update method and every handler dereferences it, so it must be set
    // before the panel can be shown or clicked.
    refresh(PageThumbnailsProps{});
}

// Only Parts is freed here; the child widgets belong to the panel's QObject tree.
PageThumbnailsPanel::~PageThumbnailsPanel() { delete _parts; }

void PageThumbnailsPanel::refresh(const PageThumbnailsProps& props) {
    Parts& d = *_parts;
    // The editor refreshes often; most of the time nothing here changed.
    if (d.props && sameProps(*d.props, props)) return;
    // Tile heights depend only on the page count and page sizes, so the layout is rebuilt only
    // when those change. A new selection or thumbnail only repaints.
    const bool pagesChanged =
        !d.props || d.props->pageCount != props.pageCount || d.props->pageInfos != props.pageInfos;
    d.props = props;
    // An anchor past the end (pages were deleted) would extend a selection
    // onto pages that no longer exist.
    if (d.anchor && *d.anchor >= props.pageCount) d.anchor.reset();

    if (pagesChanged) {
        QList<double> ratios;
        // There is one ratio per page, with the A4 fallback where pageInfos is short. qMax keeps
        // reserve from getting a negative count.
        ratios.reserve(qMax(0, props.pageCount));
        for (int i = 0; i < props.pageCount; ++i) ratios.append(_aspectRatio(props.pageInfos, i));
        d.list->setAspectRatios(ratios);
    }
    // Tile state goes to the list on every real change; the list repaints and announces selection
    // changes itself.
    d.list->setTileState(props.currentPage, props.selection, props.thumbnails, props.rendering);
    // The three updates read the props just stored, so they must follow the assignment above.
    _updateHeader();
    _updateBody();
    _updateSelectionBar();
}

void PageThumbnailsPanel::_updateHeader() {
    Parts& d = *_parts;
    const PageThumbnailsProps& props = *d.props;
    const bool selecting = !props.selection.isEmpty();
    // With 12 pages and 3 selected the label reads "3 selected"; with none selected it reads "12
    // pages".
    d.count->setText(selecting ? QStringLiteral("%1 selected").arg(props.selection.size())
                               : QStringLiteral("%1 pages").arg(props.pageCount));
    d.spinner->setVisible(props.rendering);
    const QString tip = selecting ? QStringLiteral("Clear selection") : QStringLiteral("Select all pages");
    // The tooltip records which mode the button is in, so the icon is rebuilt only when the mode
    // flips, not on every refresh.
    if (d.selectAll->toolTip() != tip) {
        d.selectAll->setIcon(icons::icon(selecting ? QStringLiteral("deselect") : QStringLiteral("select_all"),
                                         theme::textMuted, iconSide));
        d.selectAll->setToolTip(tip);
        d.selectAll->setAccessibleName(tip);
    }
    // The button is disabled only with nothing to clear and nothing to select, that is an empty
    // document with no selection.
    d.selectAll->setEnabled(selecting || props.pageCount > 0);
}

void PageThumbnailsPanel::_updateBody() {
    Parts& d = *_parts;
    const std::optional<QString>& error = d.props->renderError;
    // With no error the old text is left in place; it is hidden along with the error view.
    if (error) d.errorText->setText(*error);
    // The cast gives both arms of the conditional the same type.
    d.body->setCurrentWidget(error ? d.errorView : static_cast<QWidget*>(d.list));
}

void PageThumbnailsPanel::_updateSelectionBar() {
    Parts& d = *_parts;
    const PageThumbnailsProps& props = *d.props;
    // The bar is shown only for a non-empty selection.
    d.selectionBar->setVisible(!props.selection.isEmpty());
    // A document keeps at least one page.
    d.deleteSelection->setEnabled(props.selection.size() < props.pageCount);
}

double PageThumbnailsPanel::_aspectRatio(const QList<PageInfo>& pageInfos, int index) {
    // 210 ÷ 297 is about 0.707.
    constexpr double a4Portrait = 210.0 / 297.0;
    if (index < 0 || index >= pageInfos.size()) return a4Portrait;
    const PageInfo& page = pageInfos[index];
    // Written as !(x > 0) so that zero, negative and NaN sizes all fall back to A4.
    if (!(page.width > 0) || !(page.height > 0)) return a4Portrait;
    // A 612 × 792 page at rotation 90 gives 792 ÷ 612 ≈ 1.29, wider than tall; at 0 it gives 612 ÷
    // 792 ≈ 0.77. Any other rotation value counts as upright.
    const bool turned = page.rotation == 90 || page.rotation == 270;
    return turned ? page.height / page.width : page.width / page.height;
}

std::optional<QString> PageThumbnailsPanel::_imageFor(const QList<PageThumbnail>& thumbnails, int index) {
    if (index < 0 || index >= thumbnails.size()) return std::nullopt;
    const QString& file = thumbnails[index].file;
    // Existence is checked on each call, so if a file is removed from disk, its tile is treated as
    // having no picture.
    if (file.isEmpty() || !QFileInfo::exists(file)) return std::nullopt;
    return file;
}

// These pass through to the list. tileRect is in viewport coordinates because the list subtracts
// its scroll.
QRect PageThumbnailsPanel::tileRect(int index) const { return _parts->list->tileRect(index); }

QWidget* PageThumbnailsPanel::tileArea() const { return _parts->list->viewport(); }

int PageThumbnailsPanel::imageReadCount() const { return _parts->list->imageReadCount(); }

QList<int> PageThumbnailsPanel::_sortedSelection() const {
    // QSet has no order, so the pages are sorted into ascending indices for the callbacks.
    QList<int> pages(_parts->props->selection.begin(), _parts->props->selection.end());
    std::sort(pages.begin(), pages.end());
    return pages;
}

QList<int> PageThumbnailsPanel::_targets(int index) const {
    // A tile outside the selection acts alone even while other pages are selected.
    if (_parts->props->selection.contains(index)) return _sortedSelection();
    return {index};
}

// There are three cases, in order: Ctrl/Meta toggles one page, Shift with an anchor replaces the
// selection with a range, and anything else clears the selection and opens the page.
void PageThumbnailsPanel::_handleTap(int index, Qt::KeyboardModifiers modifiers) {
    Parts& d = *_parts;
    const PageThumbnailsCallbacks& c = d.callbacks;
    // Cmd on a Mac keyboard arrives as Control or Meta depending on the platform.
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
        QSet<int> selection = d.props->selection;
        // remove reports whether the page was there; if it was not, it is added, so each click
        // toggles it. The toggled page becomes the new anchor.
        if (!selection.remove(index)) selection.insert(index);
        d.anchor = index;
        if (c.onSelectionChanged) c.onSelectionChanged(selection);
        return;
    }
    // Shift without an anchor falls through to a plain click.
    if ((modifiers & Qt::ShiftModifier) && d.anchor) {
        QSet<int> selection;
        // With the anchor at 5, a Shift-click on 2 gives {2, 3, 4, 5}. The anchor stays at 5, so
        // further Shift-clicks pivot on it.
        const int from = qMin(*d.anchor, index);
        const int to = qMax(*d.anchor, index);
        for (int i = from; i <= to; ++i) selection.insert(i);
        if (c.onSelectionChanged) c.onSelectionChanged(selection);
        return;
    }
    d.anchor = index;
    // onOpenPage takes a 1-based page, hence index + 1.
    if (c.onSelectionChanged) c.onSelectionChanged({});
    if (c.onOpenPage) c.onOpenPage(index + 1);
}

QAction* PageThumbnailsPanel::_execContextMenu(QMenu& menu, const QPoint& globalPos) { return menu.exec(globalPos); }

void PageThumbnailsPanel::_showContextMenu(int index, const QPoint& globalPos) {
    QMenu menu(this);
    // Each action carries a key in its data, so the choice is matched by key rather than by its
    // visible text.
    auto add = [&menu](const QString& text, const QString& value) {
        menu.addAction(text)->setData(value);
    };
    add(QStringLiteral("Rotate right"), QStringLiteral("rotate_cw"));
    add(QStringLiteral("Rotate left"), QStringLiteral("rotate_ccw"));
    add(QStringLiteral("Duplicate"), QStringLiteral("duplicate"));
    add(QStringLiteral("Insert blank page after"), QStringLiteral("insert"));
    menu.addSeparator();
    add(QStringLiteral("Delete"), QStringLiteral("delete"));

    // The QPointer becomes null if the panel is destroyed while exec runs.
    QPointer<PageThumbnailsPanel> self(this);
    QAction* chosen = _execContextMenu(menu, globalPos);
    // The menu runs its own event loop: the panel may be gone, or the
    // document changed, by the time it closes.
    if (!self || !chosen || !_parts->props || index >= _parts->props->pageCount) return;
    const QString value = chosen->data().toString();
    const PageThumbnailsCallbacks& c = _parts->callbacks;
    // Rotate, duplicate and delete act on _targets, while insert always uses the clicked page
    // alone.
    if (value == QLatin1String("rotate_cw") || value == QLatin1String("rotate_ccw")) {
        if (c.onRotate) c.onRotate(_targets(index), value == QLatin1String("rotate_cw"));
    } else if (value == QLatin1String("duplicate")) {
        if (c.onDuplicate) c.onDuplicate(_targets(index));
    } else if (value == QLatin1String("insert")) {
        if (c.onInsertAfter) c.onInsertAfter(index);
    } else if (value == QLatin1String("delete")) {
        if (c.onDelete) c.onDelete(_targets(index));
    }
}

void PageThumbnailsPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The surface stops one pixel short of the right edge, where the outline goes. The layout's
    // right margin of 1 keeps children off that column.
    painter.fillRect(rect().adjusted(0, 0, -1, 0), theme::surface);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), theme::outline);
}

}  // namespace vellumor
