/*
 * Builds the toolbar row from left to right: the mark, the name, an elided title that takes all
 * spare width, then the command buttons taken from a table, with dividers between groups. A click
 * on a button only emits commandTriggered with that button's command. refresh sets the title and
 * every button's enabled, active and icon state from a ToolbarState. The constructor ends with
 * refresh({}), so everything that needs a document starts disabled. button() looks a button up by
 * its exact tooltip text.
 */
#include "widgets/editor_toolbar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include "main/theme.h"
#include "widgets/material_icons.h"

namespace vellumor {

namespace {

// A label that cuts its text with an ellipsis instead of growing.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The zero-width hints let the layout shrink the title all the way down, so a long title never
    // widens the toolbar. Only the height comes from QLabel.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
    QSize sizeHint() const override { return QSize(0, QLabel::sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        // The text is elided to the current width on every paint, so a resize cuts it again
        // without setting the text anew.
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedSize(1, 24);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(theme::css(theme::outline)));
    return line;
}

}  // namespace

_ToolbarButton::_ToolbarButton(QString icon, QString tooltip, EditorCommand command, QWidget* parent)
    : QToolButton(parent), _icon(std::move(icon)), _command(command) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setAutoRaise(true);
    setIconSize(QSize(20, 20));
    setFixedSize(36, 36);
    setFocusPolicy(Qt::TabFocus);
    setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 8px; padding: 0; }"
                                 "QToolButton:hover { background: %1; }"
                                 "QToolButton:pressed { background: %2; }")
                      .arg(theme::css(theme::surfaceHigh), theme::css(theme::outline)));
    // Starts enabled and inactive, which also draws the first icon.
    setState(true, false);
}

void _ToolbarButton::setState(bool enabled, bool active, const QString& icon) {
    // An empty name keeps the current icon. Only the toggleSidebar case in refresh passes a new
    // one.
    if (!icon.isEmpty()) _icon = icon;
    _active = active;
    setEnabled(enabled);
    // The icon is rendered again on each call. It uses the primary colour only when the button is
    // both enabled and active, so an active but disabled button stays in the text colour.
    setIcon(icons::icon(_icon, enabled && active ? theme::primary : theme::text, 20));
}

EditorToolbar::EditorToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Toolbar"));
    setFixedHeight(theme::toolbarHeight);
    setAccessibleName(QStringLiteral("Toolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 10, 1);
    row->setSpacing(2);

    auto* mark = new QLabel(this);
    QPixmap logo(QStringLiteral(":/logo/Vellumor-mark.png"));
    if (!logo.isNull()) {
        // Resetting the ratio makes scaled() work in device pixels: 26×26 times dpr, e.g. 52×52 at
        // 2.0, which is then tagged with dpr so it shows at 26 logical pixels. If the resource is
        // missing, the label stays empty but still takes 26×26.
        logo.setDevicePixelRatio(1.0);
        const qreal dpr = devicePixelRatioF();
        QPixmap scaled = logo.scaled(QSize(26, 26) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        mark->setPixmap(scaled);
    }
    mark->setFixedSize(26, 26);
    row->addWidget(mark);
    row->addSpacing(10);

    auto* name = new QLabel(QStringLiteral("Vellumor"), this);
    QFont nf = name->font();
    nf.setPointSizeF(theme::pxToPt(16.5));
    nf.setBold(true);
    name->setFont(nf);
    row->addWidget(name);
    row->addSpacing(14);

    _title = new ElidedLabel(this);
    _title->setObjectName(QStringLiteral("ToolbarTitle"));
    QFont tf = _title->font();
    tf.setPointSizeF(theme::pxToPt(13));
    _title->setFont(tf);
    QPalette tp = _title->palette();
    tp.setColor(QPalette::WindowText, theme::textMuted);
    _title->setPalette(tp);
    // Stretch factor 1 gives the title all the width the fixed items leave over.
    row->addWidget(_title, 1);
    row->addSpacing(12);

    using C = EditorCommand;
    // dividerBefore places spacing, a divider and more spacing ahead of that entry, which splits
    // the buttons into groups.
    const struct {
        const char* icon;
        const char* tooltip;
        C command;
        bool dividerBefore;
    } entries[] = {
        {"undo", "Undo (Cmd/Ctrl+Z)", C::undo, false},
        {"redo", "Redo (Cmd/Ctrl+Shift+Z)", C::redo, false},
        {"history", "Version history", C::versionHistory, false},
        {"folder_open", "Open PDF (Cmd/Ctrl+O)", C::openFile, true},
        {"save", "Save (Cmd/Ctrl+S)", C::save, false},
        {"save_as", "Save as... (Cmd/Ctrl+Shift+S)", C::saveAs, false},
        {"print", "Print (Cmd/Ctrl+P)", C::printDocument, false},
        {"merge_type", "Merge with another PDF", C::mergeWith, true},
        {"rotate_right", "Rotate current page", C::rotatePage, false},
        {"delete_outline", "Delete current page", C::deleteCurrentPage, false},
        {"draw", "Sign document", C::startSignature, false},
        {"zoom_out", "Zoom out", C::zoomOut, true},
        {"zoom_in", "Zoom in", C::zoomIn, false},
        {"view_sidebar", "Toggle page thumbnails", C::toggleThumbnails, true},
        {"menu_open", "Toggle the tools panel", C::toggleSidebar, false},
    };
    for (const auto& e : entries) {
        if (e.dividerBefore) {
            row->addSpacing(6);
            row->addWidget(divider(this));
            row->addSpacing(6);
        }
        auto* button = new _ToolbarButton(QString::fromLatin1(e.icon), QString::fromUtf8(e.tooltip), e.command, this);
        // Each button captures its own command by value.
        connect(button, &QToolButton::clicked, this, [this, command = e.command] { emit commandTriggered(command); });
        row->addWidget(button);
        _buttons.append(button);
    }
    refresh({});
}

_ToolbarButton* EditorToolbar::button(const QString& tooltip) const {
    for (_ToolbarButton* b : _buttons)
        if (b->toolTip() == tooltip) return b;
    return nullptr;
}

void EditorToolbar::refresh(const ToolbarState& s) {
    _title->setText(s.hasDocument ? s.title : QString());
    _title->setAccessibleName(_title->text());
    _title->update();
    using C = EditorCommand;
    for (_ToolbarButton* b : _buttons) {
        switch (b->command()) {
        // Undo needs a version before the cursor. The default index of -1 and index 0 both leave
        // it disabled.
        case C::undo: b->setState(s.index >= 1, false); break;
        // Redo needs a version after the cursor: with versionCount 3, index 1 enables it and index
        // 2 disables it. A count of 0 always disables it.
        case C::redo: b->setState(s.versionCount > 0 && s.index < s.versionCount - 1, false); break;
        // Version history needs at least two versions.
        case C::versionHistory: b->setState(s.versionCount >= 2, false); break;
        case C::openFile: b->setState(true, false); break;
        case C::toggleThumbnails: b->setState(s.hasDocument, s.showThumbnails); break;
        case C::toggleSidebar:
            // Always enabled. Its icon changes with whether the sidebar is shown.
            b->setState(true, false, s.showSidebar ? QStringLiteral("menu_open") : QStringLiteral("menu"));
            break;
        // Every other command is enabled exactly when a document is open, and is never active.
        default: b->setState(s.hasDocument, false); break;
        }
    }
}

void EditorToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::surface);
    // A 1-pixel outline line along the bottom edge. The layout's bottom margin of 1 keeps the
    // children off it.
    p.fillRect(QRect(0, height() - 1, width(), 1), theme::outline);
}

}  // namespace vellumor
