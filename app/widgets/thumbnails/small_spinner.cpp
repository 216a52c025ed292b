/*
 * Draws a busy indicator as a faint full ring with a solid 100° arc on top. The widget form's
 * timer advances the frame every spinnerFrameMs, running only between its show and hide events.
 */
#include "widgets/thumbnails/small_spinner.h"

#include <QPainter>
#include <QPen>

#include "main/theme.h"

namespace vellumor {

namespace {
constexpr int framesPerTurn = 12;
}

void paintSpinner(QPainter& painter, const QRectF& rect, int phase, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is an eighth of the side, but at least 1.5 px. The rect is inset by half a stroke
    // so the pen stays inside it.
    const qreal width = qMax<qreal>(1.5, rect.width() / 8);
    const QRectF arc = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(QPen(theme::withOpacity(colour, 0.25), width));
    painter.drawEllipse(arc);
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts angles in sixteenths of a degree, anticlockwise.
    const int start = -(phase % framesPerTurn) * (360 / framesPerTurn) * 16;
    // Phase 14 gives 14 % 12 = 2, which is a start of -60°. Each frame therefore moves the arc 30°
    // clockwise.
    painter.drawArc(arc, start, 100 * 16);
    painter.restore();
}

SmallSpinner::SmallSpinner(int side, QWidget* parent) : QWidget(parent) {
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Rendering previews"));
    _timer.setInterval(spinnerFrameMs);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] {
        ++_phase;
        update();
    });
}

void SmallSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSpinner(painter, QRectF(rect()), _phase, theme::primary);
}

void SmallSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _timer.start();
}

void SmallSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _timer.stop();
}

}  // namespace vellumor
