#pragma once
// One card of the welcome page's feature grid: an icon in a tinted rounded
// square, a title and a short description. Cards do nothing when clicked;
// while the pointer is over one it rises a little, brightens and casts a
// shadow, animated both ways.
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace vellumor {

// One entry of the feature list.
struct _Feature {
    QString icon;  // Material Icons ligature name
    QString title;
    QString description;
};

class _FeatureCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 220;
    static constexpr int cardHeight = 140;
    static constexpr int rise = 3;             // logical pixels the card rises while hovered
    static constexpr int animationMs = 160;

    explicit _FeatureCard(_Feature feature, QWidget* parent = nullptr);

    const _Feature& feature() const { return _feature; }
    bool isHovered() const { return _hovered; }
    // 0 at rest, 1 fully raised; follows the hover animation.
    double lift() const { return _lift; }

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _setHovered(bool hovered);

    _Feature _feature;
    bool _hovered = false;  // the card's only state
    double _lift = 0.0;
    QVariantAnimation _animation;
};

}  // namespace vellumor
