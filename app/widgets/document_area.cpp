/*
 * Paints the editor's middle background, keeps stacked layer widgets sized to it, and turns
 * pointer, resize and wheel activity into signals. Mouse moves are caught by an application-wide
 * event filter, so moves over any descendant (not only the area itself) become hovered positions
 * in area coordinates. Leaving the area emits hoverEnded. A resize first refits every layer, then
 * emits laidOut with the new width.
 */
#include "widgets/document_area.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QWheelEvent>

#include "main/theme.h"

namespace vellumor {

DocumentArea::DocumentArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DocumentArea"));
    setAccessibleName(QStringLiteral("Document"));
    setMouseTracking(true);
    // Pointer moves over anything inside the area (the viewer's pages included).
    qApp->installEventFilter(this);
}

void DocumentArea::addLayer(QWidget* layer) {
    layer->setParent(this);
    // Sized now and kept sized by resizeEvent; raise puts each new layer above the earlier ones.
    layer->setGeometry(rect());
    _layers.append(layer);
    layer->raise();
}

void DocumentArea::setPrecisePointer(bool precise) {
    if (precise)
        setCursor(Qt::CrossCursor);
    else
        unsetCursor();
}

void DocumentArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The gradient's radius is 1.4 times the shorter side, centred on the top edge.
    const double radius = 1.4 * std::min(width(), height());
    // Keeps the radius at least 1 when a side is 0; an 800 × 600 area gives a radius of 840 around
    // (400, 0).
    QRadialGradient gradient(QPointF(width() / 2.0, 0), std::max(radius, 1.0));
    gradient.setColorAt(0, theme::documentGlow);
    gradient.setColorAt(1, theme::pageBackground);
    painter.fillRect(rect(), gradient);
}

void DocumentArea::resizeEvent(QResizeEvent* event) {
    // Layers are refitted before laidOut is emitted, so listeners already see them at the new
    // size.
    for (QWidget* layer : std::as_const(_layers)) layer->setGeometry(rect());
    QWidget::resizeEvent(event);
    emit laidOut(event->size().width());
}

bool DocumentArea::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees events of every object in the application; only mouse moves on this area or
    // one of its descendants pass, mapped from that widget's coordinates into the area's.
    // Returning the base result lets every event go on to its target.
    if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == this || isAncestorOf(widget)) {
            auto* move = static_cast<QMouseEvent*>(event);
            emit hovered(widget->mapTo(this, move->position()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DocumentArea::wheelEvent(QWheelEvent* event) {
    // Ignored first so that a listener accepting it marks it handled; if none does, the base class
    // passes it on to the parent.
    event->ignore();
    emit wheelTurned(event);
    if (!event->isAccepted()) QWidget::wheelEvent(event);
}

void DocumentArea::leaveEvent(QEvent* event) {
    emit hoverEnded();
    QWidget::leaveEvent(event);
}

}  // namespace vellumor
