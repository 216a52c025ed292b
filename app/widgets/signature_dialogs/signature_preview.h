#pragma once
// A signature image drawn to fit its box (minus an inset) over a checkerboard
// that makes transparent areas visible. The scaled image and the board are
// cached; the board is made again only when the size or the surface colour
// changes. Assistive technology sees an image named after the signature.
#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace vellumor {

class SignaturePreview : public QWidget {
    Q_OBJECT
public:
    explicit SignaturePreview(int inset, QWidget* parent = nullptr);

    void setImage(QImage image);  // a null image shows the board alone
    const QImage& image() const { return _image; }
    // The darker squares: this colour at 55 % over white.
    void setSurfaceColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage _image;
    int _inset;
    QColor _surface;
    QPixmap _board;   // checkerboard for the current size
    QPixmap _scaled;  // image fitted to the current size
};

// A PNG decoded in a background task (null when it cannot be read).
QCoro::Task<QImage> decodeImageOffThread(QByteArray png);

}  // namespace vellumor
