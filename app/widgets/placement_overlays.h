#pragma once
// What the document area shows while a placement is armed: a translucent
// preview of the item under the pointer, and a banner with the prompt, the
// size and angle, and "Cancel (Esc)".
//
// Both are layers of the DocumentArea. The preview never takes pointer events
// (clicks reach the viewer beneath); the banner takes them only on its pill,
// so a click beside it still places.
#include <QImage>
#include <QLabel>
#include <QPointF>
#include <QWidget>
#include <optional>

#include "models/placement_mode.h"
#include "models/stamp_preset.h"

class QPushButton;

namespace vellumor {

class PlacementPreview : public QWidget {
    Q_OBJECT
public:
    explicit PlacementPreview(QWidget* parent = nullptr);

    // The armed item. A signature image is shown with every visible pixel
    // black; `certified` adds the certificate badge.
    void setStamp(const std::optional<StampPreset>& stamp);
    void setSignature(const QByteArray& png, bool certified);
    void setRotation(double degrees);
    void clearItem();
    // Where the item's centre is (area coordinates) and how wide it is drawn
    // (logical pixels); none hides it. Repaints only this layer.
    void setHover(std::optional<QPointF> centre, double width);

    std::optional<QPointF> hover() const { return _centre; }
    double itemWidth() const { return _width; }
    double rotation() const { return _rotation; }
    bool hasItem() const { return _stamp.has_value() || !_signature.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The area the item covers around its centre (turned), for partial repaints.
    QRect _footprint() const;

    std::optional<StampPreset> _stamp;
    QByteArray _signaturePng;
    QImage _signature;  // recoloured black
    bool _certified = false;
    double _rotation = 0;
    std::optional<QPointF> _centre;
    double _width = 0;
};

class PlacementBanner : public QWidget {
    Q_OBJECT
public:
    explicit PlacementBanner(QWidget* parent = nullptr);

    // The prompt; the chip with size and angle (none for a note).
    void setTexts(const QString& prompt, const std::optional<QString>& chip);
    QString prompt() const;
    std::optional<QString> chip() const;
    QPushButton* cancelButton() const { return _cancel; }
    QWidget* pill() const { return _pill; }

    // "{P}% · {R}°   ⇧scroll size · ⌃scroll rotate"
    static QString chipText(double widthRatio, double rotation);

signals:
    void cancelRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _place();

    QWidget* _pill = nullptr;
    QLabel* _prompt = nullptr;
    QLabel* _chip = nullptr;
    QPushButton* _cancel = nullptr;
};

}  // namespace vellumor
