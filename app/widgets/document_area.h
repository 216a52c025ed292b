#pragma once
// The middle of the editor: a stack of layers on a radial gradient (#181C24 at
// the top centre fading to #0E1014). The content (the welcome view or the
// document's viewer) fills it; overlays added on top cover it completely.
#include <QWidget>

namespace vellumor {

class DocumentArea : public QWidget {
    Q_OBJECT
public:
    explicit DocumentArea(QWidget* parent = nullptr);

    // Adds a layer that always covers the whole area; later layers lie above earlier ones.
    void addLayer(QWidget* layer);
    // The crosshair cursor while a placement is armed.
    void setPrecisePointer(bool precise);

signals:
    // The area was laid out at this width.
    void laidOut(double width);
    // The pointer moved over the area (in area coordinates) or left it.
    void hovered(QPointF position);
    void hoverEnded();
    // A wheel event nothing inside the area took (the claimed viewer leaves
    // Shift and Ctrl/Meta wheel events to it). Accept it to stop it here.
    void wheelTurned(QWheelEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QList<QWidget*> _layers;
};

}  // namespace vellumor
