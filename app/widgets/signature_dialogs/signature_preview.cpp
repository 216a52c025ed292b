/*
 * Paints a signature image centred in the widget, shrunk to fit inside an inset, over a rounded
 * checkerboard frame, and registers an accessibility factory so the widget is reported as a
 * graphic. Painting builds two pixmaps lazily at the screen's device pixel ratio: the board,
 * dropped on resize or a new surface colour, and the fitted image, dropped on resize or a new
 * image. decodeImageOffThread turns PNG bytes into an image on a QtConcurrent worker so the
 * caller's event loop keeps running.
 */
#include "widgets/signature_dialogs/signature_preview.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoroFuture>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <QPainterPath>

#include "main/theme.h"

namespace vellumor {

namespace {

// Side of a checkerboard square in logical pixels; the 40×24 minimum size shows 5 columns by 3
// rows.
constexpr int square = 8;
constexpr double radius = 8;

class PreviewAccessible : public QAccessibleWidget {
public:
    explicit PreviewAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
};

// Matched on the class name Qt reports for the widget; any other object gets nullptr so Qt moves
// on to its other factories.
QAccessibleInterface* previewFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("vellumor::SignaturePreview") && object && object->isWidgetType())
        return new PreviewAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

SignaturePreview::SignaturePreview(int inset, QWidget* parent)
    : QWidget(parent), _inset(inset), _surface(theme::surfaceHigh) {
    // A function-local static runs the lambda once per process, so only the first preview built
    // installs the factory.
    static const bool installed = [] {
        QAccessible::installFactory(previewFactory);
        return true;
    }();
    (void)installed;
    setMinimumSize(40, 24);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void SignaturePreview::setImage(QImage image) {
    _image = std::move(image);
    // Only the fitted image depends on the image, so the board is kept.
    _scaled = QPixmap();
    update();
}

void SignaturePreview::setSurfaceColour(const QColor& colour) {
    if (colour == _surface) return;
    _surface = colour;
    // Only the board uses this colour; the fitted image stays cached.
    _board = QPixmap();
    update();
}

void SignaturePreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Both caches are sized to the widget, so both are rebuilt on the next paint.
    _board = QPixmap();
    _scaled = QPixmap();
}

void SignaturePreview::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    if (_board.isNull()) {
        // Allocated in device pixels with the ratio recorded: at ratio 2 a 100×50 widget gets a
        // 200×100 pixmap that still paints as 100×50 logical pixels.
        _board = QPixmap((QSizeF(size()) * ratio).toSize());
        _board.setDevicePixelRatio(ratio);
        _board.fill(Qt::transparent);
        QPainter board(&_board);
        board.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        // The half-pixel inset puts the 1-pixel outline on pixel centres, so it is not smeared
        // across two rows.
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        board.setClipPath(frame);
        board.fillRect(rect(), theme::white);
        const QColor dark = theme::withOpacity(_surface, 0.55);
        // Squares where row plus column is odd, such as (0,1) and (1,0), take the tint; partial
        // squares at the right and bottom are cut by the clip.
        for (int row = 0; row * square < height(); ++row)
            for (int column = 0; column * square < width(); ++column)
                if ((row + column) % 2 == 1) board.fillRect(column * square, row * square, square, square, dark);
        board.setClipping(false);
        board.setPen(QPen(theme::outline, 1));
        board.drawPath(frame);
    }
    // With an inset too large for the widget the box is empty and no image is drawn.
    const QRect box = rect().adjusted(_inset, _inset, -_inset, -_inset);
    if (_scaled.isNull() && !_image.isNull() && !box.isEmpty()) {
        // Fitted in logical pixels, then scaled at device size so it stays sharp: a 600×200 image
        // in a 300×300 box becomes 300×100.
        const QSize fitted = _image.size().scaled(box.size(), Qt::KeepAspectRatio);
        _scaled = QPixmap::fromImage(
            _image.scaled((QSizeF(fitted) * ratio).toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        _scaled.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, _board);
    if (!_scaled.isNull()) {
        // Centred in the box: the 300×100 example in a box at (8,8) lands at (8,108).
        const QSizeF drawn = QSizeF(_scaled.size()) / ratio;
        painter.drawPixmap(QPointF(box.x() + (box.width() - drawn.width()) / 2,
                                   box.y() + (box.height() - drawn.height()) / 2),
                           _scaled);
    }
}

QCoro::Task<QImage> decodeImageOffThread(QByteArray png) {
    // The lambda holds its own copy of the byte array, so the data outlives the caller's argument
    // while the worker decodes.
    auto decode = [png] { return QImage::fromData(png); };
    auto future = QtConcurrent::run(std::move(decode));
    co_return co_await future;
}

}  // namespace vellumor
