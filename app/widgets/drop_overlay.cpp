/*
 * Builds a drag-and-drop veil: a centred column with a large white icon above a white caption,
 * painted over a fill of the overlay colour at 80% opacity. setHasDocument chooses the caption and
 * copies it into the accessible name, and text() reads the caption back.
 */
#include "widgets/drop_overlay.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "main/theme.h"
#include "widgets/material_icons.h"

namespace vellumor {

DropOverlay::DropOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DropOverlay"));
    // Mouse events pass through to the widgets underneath, so the veil can stay up without taking
    // clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(12);
    auto* icon = new QLabel(this);
    // Rendered once, at 48 logical pixels and the ratio the widget has at construction.
    icon->setPixmap(icons::pixmap(QStringLiteral("download"), 48, theme::white, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("DropText"));
    _text->setAlignment(Qt::AlignCenter);
    QFont font = _text->font();
    font.setPointSizeF(theme::pxToPt(16));
    _text->setFont(font);
    _text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::white)));
    column->addWidget(_text, 0, Qt::AlignHCenter);
    // Sets the no-document caption up front, so text() has a value before any caller sets the
    // state.
    setHasDocument(false);
}

void DropOverlay::setHasDocument(bool hasDocument) {
    // Several dropped files each open in a tab of their own.
    _text->setText(hasDocument ? QStringLiteral("Drop to open, or drop several to open each in its own tab")
                               : QStringLiteral("Drop a PDF to open it"));
    // The accessible name always follows the visible caption.
    setAccessibleName(_text->text());
}

QString DropOverlay::text() const { return _text->text(); }

void DropOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::withOpacity(theme::dropOverlay, 0.8));
}

}  // namespace vellumor
