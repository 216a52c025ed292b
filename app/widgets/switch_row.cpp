/*
 * Provides a painted on/off switch and a row pairing it with a title and a muted, wrapping
 * subtitle. The row's toggled signal is fed by the switch's clicked signal, so a click on the
 * switch or anywhere on the row emits it, while setChecked changes the state without emitting it.
 * The title turns muted while the row is disabled.
 */
#include "widgets/switch_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "main/theme.h"

namespace vellumor {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Fixed at its size hint, so the track and knob drawn in paintEvent keep their proportions.
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset 1 pixel so the outline stroke fits inside the widget.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A disabled switch draws its track at 40 % opacity.
    const double opacity = isEnabled() ? 1.0 : 0.4;
    painter.setPen(hasFocus() ? QPen(theme::primary, 1.5) : QPen(theme::outline, 1));
    painter.setBrush(theme::withOpacity(isChecked() ? theme::primary : theme::surfaceHigh, opacity));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob sits 3 pixels inside the track on every side: a 20-pixel track gives a 14-pixel
    // knob.
    const double knob = track.height() - 6;
    // Checked puts the knob at the right end, unchecked at the left.
    const double x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withOpacity(theme::white, isEnabled() ? 1.0 : 0.6));
    painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
}

SwitchRow::SwitchRow(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), _title(new QLabel(title)), _subtitle(new QLabel(subtitle)), _switch(new ToggleSwitch) {
    _subtitle->setWordWrap(true);
    _subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::textMuted)));
    _switch->setAccessibleName(title);
    _switch->setAccessibleDescription(subtitle);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->addLayout(texts, 1);
    row->addWidget(_switch, 0, Qt::AlignVCenter);
    connect(_switch, &QAbstractButton::clicked, this, &SwitchRow::toggled);
    setCursor(Qt::PointingHandCursor);
}

bool SwitchRow::isChecked() const {
    return _switch->isChecked();
}

void SwitchRow::setChecked(bool checked) {
    // The blocker silences the switch's signals while the state is set from code.
    const QSignalBlocker quiet(_switch);
    _switch->setChecked(checked);
}

void SwitchRow::mouseReleaseEvent(QMouseEvent* event) {
    // A left release anywhere on an enabled row, still inside it, clicks the switch, which flips
    // it and emits toggled through the connection.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()))
        _switch->click();
}

void SwitchRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only the title follows the enabled state; the subtitle is always muted.
    if (event->type() == QEvent::EnabledChange) {
        const QColor colour = isEnabled() ? theme::text : theme::textMuted;
        _title->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(colour)));
    }
}

}  // namespace vellumor
