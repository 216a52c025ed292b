#pragma once
// A small busy indicator: a turning arc. `paintSpinner` draws one frame of it
// (the tiles use it directly); `SmallSpinner` is the widget form, which turns
// only while it is shown.
#include <QColor>
#include <QRectF>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace vellumor {

// One frame of the arc; `phase` counts frames, each a step of the turn.
void paintSpinner(QPainter& painter, const QRectF& rect, int phase, const QColor& colour);

// The time between two frames.
constexpr int spinnerFrameMs = 80;

class SmallSpinner : public QWidget {
public:
    explicit SmallSpinner(int side, QWidget* parent = nullptr);
    bool isTurning() const { return _timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer _timer;
    int _phase = 0;
};

}  // namespace vellumor
