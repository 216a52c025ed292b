#pragma once
// A white pad to sign on with the mouse, a pen or a finger. Strokes are
// smoothed (quadratic segments through the midpoints of the samples) and their
// width follows the pen's pressure when a tablet reports it, else the speed of
// the pointer (faster is thinner), between 1.5 and 4 logical pixels. A click
// leaves a dot. Ink is drawn into a cached image as it comes, so a move
// repaints only the new segment.
#include <QElapsedTimer>
#include <QImage>
#include <QPointF>
#include <QWidget>
#include <optional>

namespace vellumor {

class SignaturePad : public QWidget {
    Q_OBJECT
public:
    static constexpr double minWidth = 1.5;
    static constexpr double maxWidth = 4.0;

    explicit SignaturePad(QWidget* parent = nullptr);

    void clear();
    // Whether anything has been drawn since the last clear.
    bool hasInk() const { return _hasInk; }
    // The pad as it looks: one image pixel per logical pixel, white background.
    QImage toImage() const;
    QByteArray toPng() const;

    QSize sizeHint() const override { return {480, 200}; }

signals:
    // Every time a pointer is lifted from the pad.
    void strokeFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    bool event(QEvent* event) override;

private:
    // pressure in 0..1 when the device reports it.
    void _begin(QPointF at, std::optional<double> pressure);
    void _extend(QPointF at, std::optional<double> pressure);
    void _end();
    double _widthFor(QPointF at, std::optional<double> pressure);
    void _ensureCanvas();
    void _drawSegment(const QPainterPath& path, double width, const QRectF& bounds);

    QImage _canvas;  // device pixels, white with the ink
    bool _hasInk = false;
    bool _drawing = false;
    bool _moved = false;
    QPointF _previous;     // the last sample
    QPointF _segmentEnd;   // where the last drawn segment ended (a midpoint)
    double _width = 2.5;   // the current, smoothed width
    QElapsedTimer _clock;  // time since the last sample
};

}  // namespace vellumor
