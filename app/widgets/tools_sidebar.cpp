/*
 * Builds the tools panel from one table of rows, and turns each row into a _SidebarTile in a
 * scrolling column. Each row pairs a section, icon, label and command with two predicates over
 * SidebarState: whether it is enabled and whether it shows as selected. An upper-case header is
 * inserted whenever the section changes, and each tile's click is forwarded as commandTriggered
 * with that row's command. After any change, refresh must be given the current state; it evaluates
 * every row and pushes the result into the tile at the same index, so _table and _tiles must keep
 * the same order.
 */
#include "widgets/tools_sidebar.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "main/theme.h"
#include "widgets/material_icons.h"

namespace vellumor {

// --- Row ---------------------------------------------------------------------------

_SidebarTile::_SidebarTile(QString icon, QString label, std::optional<QString> disabledHint, EditorCommand command,
                           QWidget* parent)
    : QAbstractButton(parent), _icon(std::move(icon)), _hint(std::move(disabledHint)), _command(command) {
    // The label is kept as the button text, which paintEvent draws itself and tile() matches
    // against.
    setText(label);
    // Tab focus only: a mouse click does not give the row focus, so the focus backdrop in
    // paintEvent appears only when the keyboard reaches it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Only the height counts here: with a Fixed vertical and Expanding horizontal policy, every row is
// 38 pixels tall and as wide as the column.
QSize _SidebarTile::sizeHint() const { return QSize(200, 38); }

void _SidebarTile::setState(bool enabled, bool selected) {
    _selected = selected;
    // The armed row reports itself checked to assistive technology.
    setCheckable(selected);
    setChecked(selected);
    setEnabled(enabled);
    // Only a disabled row has a tooltip: its hint, when it has one.
    setToolTip(!enabled && _hint ? *_hint : QString());
    // The description follows the tooltip, so it holds the hint while disabled and is empty
    // otherwise.
    setAccessibleDescription(toolTip());
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void _SidebarTile::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    _hovered = true;
    update();
}

void _SidebarTile::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    _hovered = false;
    update();
}

void _SidebarTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    // Inset 6 pixels at the sides and 1 at top and bottom; at the 200 x 38 hint that gives a 188 x
    // 36 rect starting at (6, 1).
    const QRectF r = QRectF(rect()).adjusted(6, 1, -6, -1);
    // The backdrop appears only on an enabled row that is hovered, pressed or focused, and it
    // takes the outline colour while the row is pressed.
    if (enabled && (_hovered || isDown() || hasFocus())) {
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? theme::outline : theme::surfaceHigh);
        p.drawRoundedRect(r, 8, 8);
    }
    QColor iconColour = theme::text;
    QColor labelColour = theme::text;
    // A disabled row fades its icon to 30 % and its label to 38 % opacity; the primary colour
    // marks selection only on an enabled row.
    if (!enabled) {
        iconColour = theme::withOpacity(theme::text, 0.30);
        labelColour = theme::withOpacity(theme::text, 0.38);
    } else if (_selected) {
        iconColour = labelColour = theme::primary;
    }
    // The 19-pixel icon sits 12 pixels in and is centred by subtracting half its size; it is
    // rendered at the device pixel ratio.
    p.drawPixmap(QPointF(r.left() + 12, r.center().y() - 9.5), icons::pixmap(_icon, 19, iconColour, devicePixelRatioF()));
    QFont f = font();
    f.setPointSizeF(theme::pxToPt(13.5));
    if (enabled && _selected) f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(labelColour);
    // Text starts after the inset, the icon and a 14-pixel gap (12 + 19 + 14 = 45) and stops 8
    // pixels before the right edge: when r spans 6 to 194, text runs from 51 over 135 pixels
    // before eliding.
    const QRectF textRect(r.left() + 12 + 19 + 14, r.top(), r.right() - (r.left() + 45) - 8, r.height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(f).elidedText(text(), Qt::ElideRight, textRect.width()));
}

// --- Panel -------------------------------------------------------------------------

QList<ToolsSidebar::Row> ToolsSidebar::_rows() {
    using C = EditorCommand;
    using S = const SidebarState&;
    // Shared predicates: doc needs an open document, and poppler also needs poppler; always and
    // never ignore the state. never is the selected predicate of every row that cannot be armed.
    const auto doc = [](S s) { return s.hasDocument; };
    const auto always = [](S) { return true; };
    const auto never = [](S) { return false; };
    const auto poppler = [](S s) { return s.hasDocument && s.popplerAvailable; };
    // armed(m) makes a selected predicate that is true while the editor's placement mode equals m,
    // so the signature, stamp and note rows show as selected during their placement.
    const auto armed = [](PlacementMode m) { return [m](S s) { return s.placement == m; }; };
    const QString organise = QStringLiteral("Organise"), annotate = QStringLiteral("Annotate"),
                  convert = QStringLiteral("Convert"), finish = QStringLiteral("Finish");
    const QString needsPoppler = QStringLiteral("Needs poppler");
    // Rows must stay grouped by section, because the constructor opens a header at each change. A
    // hint shows only while its row is disabled. On page 3 of 3, move up is enabled and move down
    // is not; move down also stays off while pageCount is still 0.
    return {
        {organise, "merge", "Merge with another PDF", doc, never, {}, C::mergeWith},
        {organise, "rotate_right", "Rotate current page", doc, never, {}, C::rotatePage},
        {organise, "rotate_90_degrees_ccw", "Rotate every page", doc, never, {}, C::rotateAll},
        {organise, "delete_outline", "Delete pages...", doc, never, {}, C::deletePages},
        {organise, "call_split", "Extract pages...", doc, never, {}, C::extractPages},
        {organise, "note_add", "Insert blank page", doc, never, {}, C::insertBlankPage},
        {organise, "arrow_upward", "Move page up", [](S s) { return s.hasDocument && s.currentPage > 1; }, never, {},
         C::movePageUp},
        {organise, "arrow_downward", "Move page down",
         [](S s) { return s.hasDocument && s.currentPage < s.pageCount; }, never, {}, C::movePageDown},
        {annotate, "draw", "Sign document", doc, armed(PlacementMode::signature), {}, C::startSignature},
        {annotate, "approval", "Stamp", doc, armed(PlacementMode::stamp), {}, C::startStamp},
        {annotate, "sticky_note_2", "Add note", doc, armed(PlacementMode::note), {}, C::startNote},
        {annotate, "border_color", "Highlight selection", doc, never, {}, C::highlightSelection},
        {annotate, "format_underlined", "Underline selection", doc, never, {}, C::underlineSelection},
        {annotate, "strikethrough_s", "Strike through selection", doc, never, {}, C::strikeThroughSelection},
        {annotate, "layers_clear", "Remove all annotations",
         [](S s) { return s.hasDocument && s.annotationCount > 0; }, never, {}, C::clearAnnotations},
        {convert, "fact_check", "Fill form...", doc, never, {}, C::fillForm},
        {convert, "article", "Extract text", doc, never, {}, C::extractText},
        {convert, "text_snippet", "Export text (.txt)", doc, never, {}, C::exportText},
        {convert, "image", "Export pages as PNG", poppler, never, needsPoppler, C::exportImages},
        {convert, "document_scanner", "OCR (recognise text)", [](S s) { return s.hasDocument && s.ocrAvailable; },
         never, QStringLiteral("Needs tesseract"), C::runOcr},
        {finish, "branding_watermark", "Add watermark...", doc, never, {}, C::addWatermark},
        {finish, "compress", "Compress", doc, never, {}, C::compress},
        {finish, "lock", "Protect with a password...", doc, never, {}, C::protect},
        {finish, "auto_awesome", "Ask about this document...",
         [](S s) { return s.hasDocument && s.secretStoreAvailable; }, never, QStringLiteral("Needs a system secret store"),
         C::openAssistant},
        {finish, "password", "Redact selection...", poppler, never, needsPoppler, C::redactSelection},
        {finish, "search", "Find in document...", doc, never, {}, C::openSearch},
        {finish, "merge_type", "Merge all open tabs", [](S s) { return s.hasDocument && s.tabCount > 1; }, never,
         QStringLiteral("Needs two open documents"), C::mergeOpenTabs},
        {finish, "picture_as_pdf", "Open PDFs with Vellumor", [](S s) { return s.canSetDefaultPdfApp; },
         never, QStringLiteral("Needs an installed Vellumor and xdg-utils"), C::setDefaultPdfApp},
        {finish, "badge", "My signatures...", always, never, {}, C::manageSignatures},
        {finish, "workspace_premium", "Signing certificates...", [](S s) { return s.opensslFound; }, never,
         QStringLiteral("Needs openssl, which was not found"), C::manageCertificates},
        {finish, "history", "Version history", [](S s) { return s.versionCount > 1; }, never, {}, C::versionHistory},
        {finish, "system_update", "Check for updates...", always, never, {}, C::checkForUpdates},
        {finish, "print", "Print...", doc, never, {}, C::printDocument},
        {finish, "save", "Save as...", doc, never, {}, C::saveAs},
        {finish, "close", "Close document", doc, never, {}, C::closeDocument},
    };
}

ToolsSidebar::ToolsSidebar(QWidget* parent) : QWidget(parent), _table(_rows()) {
    setObjectName(QStringLiteral("ToolsSidebar"));
    setFixedWidth(theme::sidebarWidth);
    setAccessibleName(QStringLiteral("Tools"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 0, 0, 0);  // room for the line on the left
    auto* scroll = new QScrollArea(this);
    // The rows take the keyboard; the area around them is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Makes the scroll area and its content widget transparent, so the surface that paintEvent
    // fills shows behind the rows.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(4, 8, 4, 12);
    column->setSpacing(0);
    QString section;
    for (const Row& row : _table) {
        if (row.section != section) {
            section = row.section;
            auto* header = new QLabel(section.toUpper(), list);
            QFont f = header->font();
            f.setPointSizeF(theme::pxToPt(11));
            f.setBold(true);
            f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
            header->setFont(f);
            QPalette pal = header->palette();
            pal.setColor(QPalette::WindowText, theme::textMuted);
            header->setPalette(pal);
            // The first header gets a 6-pixel top margin and later ones get 16, which separates
            // the sections without a gap at the very top.
            header->setContentsMargins(16, _headers.isEmpty() ? 6 : 16, 0, 6);
            column->addWidget(header);
            _headers.append(header);
        }
        auto* tile = new _SidebarTile(row.icon, row.label, row.hint, row.command, list);
        // The command is captured by value, so each tile emits its own row's command.
        connect(tile, &QAbstractButton::clicked, this, [this, command = row.command] { emit commandTriggered(command); });
        column->addWidget(tile);
        _tiles.append(tile);
    }
    column->addStretch(1);
    scroll->setWidget(list);
    // Starts from a default state: with no document, only the rows whose predicate is always (My
    // signatures, Check for updates) come out enabled.
    refresh({});
}

// Linear search on the label; returns the first tile whose text matches exactly, or nullptr if
// none does.
_SidebarTile* ToolsSidebar::tile(const QString& label) const {
    for (_SidebarTile* t : _tiles)
        if (t->text() == label) return t;
    return nullptr;
}

QStringList ToolsSidebar::sectionTitles() const {
    QStringList out;
    for (QLabel* h : _headers) out << h->text();
    return out;
}

// Index i pairs each row with its tile because both were built in one loop; selection is gated on
// enabled, so a disabled armed row never looks selected.
void ToolsSidebar::refresh(const SidebarState& state) {
    for (int i = 0; i < _table.size(); ++i) {
        const bool enabled = _table[i].enabled(state);
        _tiles[i]->setState(enabled, enabled && _table[i].selected(state));
    }
}

void ToolsSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::surface);
    // The 1-pixel outline at x 0 draws the left edge, in the column that the outer layout's left
    // margin leaves free.
    p.fillRect(QRect(0, 0, 1, height()), theme::outline);
}

}  // namespace vellumor
