/*
 * Turns pointer input into ink: mouse, tablet and touch handlers all feed _begin, _extend and
 * _end, which draw each new piece straight into a device-pixel canvas and repaint only its area.
 * _widthFor picks each piece's width from pressure or speed and eases toward it; _ensureCanvas
 * creates the canvas on first ink and remakes it on resize, keeping old ink. toImage and toPng
 * export the pad at logical size on white. _extend and _end do nothing unless _begin started a
 * stroke, and _end emits strokeFinished after drawing the last piece or a dot.
 */
#include "widgets/signature_pad.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabletEvent>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>

#include "main/theme.h"

namespace vellumor {

SignaturePad::SignaturePad(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    // paintEvent fills every exposed pixel itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tells Qt the contents stay anchored top-left, so growing the pad repaints only the newly
    // exposed area.
    setAttribute(Qt::WA_StaticContents);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Signature pad"));
    setMinimumSize(120, 60);
}

void SignaturePad::clear() {
    // Dropping the canvas rather than painting it white lets the next stroke create one at the
    // current size.
    _canvas = QImage();
    _hasInk = false;
    _drawing = false;
    update();
}

void SignaturePad::_ensureCanvas() {
    const qreal ratio = devicePixelRatioF();
    const QSize wanted = (QSizeF(size()) * ratio).toSize();
    if (_canvas.size() == wanted && qFuzzyCompare(_canvas.devicePixelRatioF(), ratio)) return;
    // Ink already drawn keeps its place when the pad grows or shrinks.
    QImage canvas(wanted.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(theme::white);
    // Copied at the top-left, so shrinking crops ink on the right and bottom.
    if (!_canvas.isNull()) QPainter(&canvas).drawImage(QPointF(0, 0), _canvas);
    _canvas = canvas;
}

QImage SignaturePad::toImage() const {
    // In logical pixels, unlike the canvas: at ratio 2 a 480×200 pad's 960×400 canvas is smoothly
    // scaled down to 480×200.
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    image.fill(theme::white);
    if (!_canvas.isNull()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size())), _canvas);
    }
    return image;
}

QByteArray SignaturePad::toPng() const {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    toImage().save(&buffer, "PNG");
    return png;
}

void SignaturePad::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), theme::white);
    // Copies only the exposed rectangle, mapping its logical coordinates to canvas pixels by the
    // canvas's ratio.
    if (!_canvas.isNull()) painter.drawImage(event->rect(), _canvas, QRectF(QPointF(event->rect().topLeft()) * _canvas.devicePixelRatioF(),
                                                                      QSizeF(event->rect().size()) * _canvas.devicePixelRatioF()));
}

void SignaturePad::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // With no canvas yet there is no ink to keep; the first stroke creates it at the new size.
    if (!_canvas.isNull()) _ensureCanvas();
}

double SignaturePad::_widthFor(QPointF at, std::optional<double> pressure) {
    double target;
    // A reported pressure of zero falls back to speed.
    if (pressure && *pressure > 0) {
        // Linear in pressure: 0.5 gives 1.5 + 0.5 × 2.5 = 2.75.
        target = minWidth + std::clamp(*pressure, 0.0, 1.0) * (maxWidth - minWidth);
    } else {
        // Pixels per millisecond: a slow hand leaves a full line, a fast one a thin one.
        const double elapsed = std::max<qint64>(_clock.restart(), 1);
        const double speed = QLineF(_previous, at).length() / elapsed;
        // Speeds of 3 px/ms or more give the minimum; 12 px in 8 ms is 1.5 px/ms, giving 4 − 0.5 ×
        // 2.5 = 2.75.
        target = maxWidth - std::min(speed / 3.0, 1.0) * (maxWidth - minWidth);
    }
    // Moves 40 % of the way to the target each sample: from 3.0 toward 1.5 gives 2.4.
    _width = std::clamp(0.6 * _width + 0.4 * target, minWidth, maxWidth);
    return _width;
}

void SignaturePad::_drawSegment(const QPainterPath& path, double width, const QRectF& bounds) {
    _ensureCanvas();
    QPainter painter(&_canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.end();
    _hasInk = true;
    // Padded by the pen width plus 2 on every side so round caps and antialiased edges are
    // repainted too.
    update(bounds.adjusted(-width - 2, -width - 2, width + 2, width + 2).toAlignedRect());
}

void SignaturePad::_begin(QPointF at, std::optional<double> pressure) {
    _drawing = true;
    _moved = false;
    _previous = at;
    _segmentEnd = at;
    // The first width takes the pressure directly, without easing; without pressure it starts at
    // 3.0, inside the 1.5–4 range.
    _width = pressure && *pressure > 0 ? minWidth + *pressure * (maxWidth - minWidth) : 3.0;
    // The first speed measured is then the time since the press.
    _clock.start();
}

void SignaturePad::_extend(QPointF at, std::optional<double> pressure) {
    // Skips moves outside a stroke and repeated positions, which would add empty segments.
    if (!_drawing || at == _previous) return;
    _moved = true;
    const double width = _widthFor(at, pressure);
    // From the last midpoint, bending through the last sample, to the next midpoint.
    const QPointF middle = (_previous + at) / 2;
    QPainterPath path(_segmentEnd);
    path.quadTo(_previous, middle);
    _drawSegment(path, width, path.boundingRect());
    // The next segment starts where this one stopped, so the curve joins without gaps.
    _segmentEnd = middle;
    _previous = at;
}

void SignaturePad::_end() {
    if (!_drawing) return;
    _drawing = false;
    // The curve always stops at a midpoint, so the last half-step to the final sample is drawn as
    // a straight line.
    if (_moved) {
        QPainterPath path(_segmentEnd);
        path.lineTo(_previous);
        _drawSegment(path, _width, path.boundingRect());
    } else {
        // A click leaves a dot.
        _ensureCanvas();
        QPainter painter(&_canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::black);
        // Radius is half the width plus 0.5: the 3.0 starting width gives a dot of radius 2.
        painter.drawEllipse(_previous, _width / 2 + 0.5, _width / 2 + 0.5);
        painter.end();
        _hasInk = true;
        // A 12×12 box around the sample covers the dot, whose radius is 2.5 at the maximum width.
        update(QRectF(_previous - QPointF(6, 6), QSizeF(12, 12)).toAlignedRect());
    }
    emit strokeFinished();
}

void SignaturePad::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    _begin(event->position(), std::nullopt);
    event->accept();
}

void SignaturePad::mouseMoveEvent(QMouseEvent* event) {
    // Only with the left button held; other buttons never start a stroke.
    if (event->buttons() & Qt::LeftButton) _extend(event->position(), std::nullopt);
    event->accept();
}

void SignaturePad::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The release point is added as the final sample before the stroke ends.
    _extend(event->position(), std::nullopt);
    _end();
    event->accept();
}

void SignaturePad::tabletEvent(QTabletEvent* event) {
    // Pressure only from devices that report it; other pens fall back to speed like the mouse.
    const std::optional<double> pressure =
        event->pointingDevice() && event->pointingDevice()->capabilities().testFlag(QInputDevice::Capability::Pressure)
            ? std::optional<double>(event->pressure())
            : std::nullopt;
    switch (event->type()) {
    case QEvent::TabletPress:
        _begin(event->position(), pressure);
        break;
    case QEvent::TabletMove:
        _extend(event->position(), pressure);
        break;
    case QEvent::TabletRelease:
        _end();
        break;
    default:
        break;
    }
    event->accept();  // no mouse events are made up from it
}

bool SignaturePad::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (touch->points().isEmpty()) return true;
        // Only the first point draws; other fingers are ignored.
        const QEventPoint& point = touch->points().first();
        if (event->type() == QEvent::TouchBegin) _begin(point.position(), std::nullopt);
        else _extend(point.position(), std::nullopt);
        // TouchEnd first extends to the lift point, then ends the stroke.
        if (event->type() == QEvent::TouchEnd) _end();
        event->accept();
        return true;
    }
    case QEvent::TouchCancel:
        // A cancelled touch stops the stroke without drawing its tail or emitting strokeFinished;
        // ink already drawn stays.
        _drawing = false;
        return true;
    default:
        return QWidget::event(event);
    }
}

}  // namespace vellumor
