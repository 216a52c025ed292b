/*
 * Draws a feature card that rises and gains a shadow while hovered. _setHovered animates _lift
 * between 0 and 1 along an eased curve; each animation step stores the value and repaints.
 * paintEvent derives the card's vertical offset, the shadow strength and the fill and border
 * colours from _lift. The widget is fixed to its size hint, which reserves room for the rise above
 * and the shadow below. drawWrapped lays out the title on at most one line and the description on
 * at most two.
 */
#include "widgets/feature_card.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "main/theme.h"
#include "widgets/material_icons.h"

namespace vellumor {

namespace {

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Draws `text` wrapped into `width`, at most `maxLines` lines (the last one
// cut with an ellipsis); returns the height used.
qreal drawWrapped(QPainter& p, const QString& text, const QFont& font, QPointF origin, qreal width, int maxLines) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QList<QTextLine> lines;
    qreal y = 0;
    // Lays out every line first, so the drawing loop knows whether the text overflows maxLines.
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        lines.append(line);
    }
    layout.endLayout();
    const QFontMetricsF metrics(font);
    qreal used = 0;
    for (int i = 0; i < lines.size() && i < maxLines; ++i) {
        const QTextLine& line = lines[i];
        if (i == maxLines - 1 && lines.size() > maxLines) {
            const QString rest = text.mid(line.textStart());
            p.setFont(font);
            p.drawText(QPointF(origin.x(), origin.y() + line.y() + line.ascent()),
                       metrics.elidedText(rest, Qt::ElideRight, width));
        } else {
            line.draw(&p, origin);
        }
        // The height used ends at the bottom of the last line drawn.
        used = line.y() + line.height();
    }
    return used;
}

}  // namespace

_FeatureCard::_FeatureCard(_Feature feature, QWidget* parent) : QWidget(parent), _feature(std::move(feature)) {
    setObjectName(QStringLiteral("FeatureCard"));
    // The size is fixed at construction, so hovering repaints the card without moving it in its
    // layout.
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_Hover);
    setAccessibleName(_feature.title);
    setAccessibleDescription(_feature.description);
    _animation.setDuration(animationMs);
    _animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _lift = value.toDouble();
        update();
    });
}

QSize _FeatureCard::sizeHint() const {
    // Room above for the rise and below for the shadow.
    return QSize(cardWidth, cardHeight + rise + 6);
}

void _FeatureCard::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    _setHovered(true);
}

void _FeatureCard::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    _setHovered(false);
}

void _FeatureCard::_setHovered(bool hovered) {
    if (_hovered == hovered) return;
    _hovered = hovered;
    // Restarting from the current _lift means a reversal mid-animation continues from where the
    // card is instead of jumping.
    _animation.stop();
    _animation.setStartValue(_lift);
    _animation.setEndValue(hovered ? 1.0 : 0.0);
    _animation.start();
}

void _FeatureCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = _lift;
    // The card's top goes from rise at t = 0 to 0 at t = 1. The 0.5 offsets put the 1-pixel border
    // on pixel centres.
    const QRectF card(0.5, rise - rise * t + 0.5, cardWidth - 1, cardHeight - 1);
    const qreal radius = 14;

    if (t > 0) {
        // A soft shadow under the raised card.
        for (int i = 0; i < 5; ++i) {
            QPainterPath shadow;
            shadow.addRoundedRect(card.adjusted(1 - i, 3 - i + 2, i - 1, i + 1), radius + i, radius + i);
            p.fillPath(shadow, theme::withOpacity(theme::black, 0.08 * t));
        }
    }

    QPainterPath path;
    path.addRoundedRect(card, radius, radius);
    QLinearGradient fill(card.topLeft(), card.bottomRight());
    fill.setColorAt(0, theme::surfaceRaised);
    // As the card lifts, the gradient's far end moves from surface towards surfaceHigh.
    fill.setColorAt(1, mix(theme::surface, theme::surfaceHigh, t));
    p.fillPath(path, fill);
    p.setPen(QPen(mix(theme::outline, theme::withOpacity(theme::primary, 0.45), t), 1));
    p.drawPath(path);

    // Icon in a tinted rounded square.
    const qreal pad = 16;
    const QRectF iconBox(card.left() + pad, card.top() + pad, 34, 34);
    QPainterPath box;
    box.addRoundedRect(iconBox, 9, 9);
    p.fillPath(box, theme::withOpacity(theme::primary, 0.14));
    const QPixmap glyph = icons::pixmap(_feature.icon, 19, theme::primary, devicePixelRatioF());
    // The 19-pixel glyph is centred by offsetting it half its size, 9.5, from the box centre.
    p.drawPixmap(QPointF(iconBox.center().x() - 9.5, iconBox.center().y() - 9.5), glyph);

    // Title and description.
    const qreal textWidth = card.width() - 2 * pad;
    QFont titleFont = font();
    titleFont.setPointSizeF(theme::pxToPt(14));
    titleFont.setWeight(QFont::DemiBold);
    p.setPen(theme::text);
    qreal y = iconBox.bottom() + 12;
    // The title gets a single line, then a 5-pixel gap before the description.
    y += drawWrapped(p, _feature.title, titleFont, QPointF(card.left() + pad, y), textWidth, 1) + 5;
    QFont bodyFont = font();
    bodyFont.setPointSizeF(theme::pxToPt(12));
    p.setPen(theme::textMuted);
    drawWrapped(p, _feature.description, bodyFont, QPointF(card.left() + pad, y), textWidth, 2);
}

}  // namespace vellumor
