/*
 * Shows a toast card: a rounded, shadowed card with an icon for its kind, a wrapping plain-text
 * message and an optional flat action button. It reports hover, left clicks and action presses as
 * signals. The owner builds it, calls enter with a target point to fade it in (and slide it,
 * unless motion is reduced), may call place to move it at any time (even mid-entrance), and calls
 * announce to notify assistive technology. toastStyle supplies the per-kind label, accent colour,
 * icon and an integer that differs by kind. All content is inset by shadowMargin so the painted
 * shadow fits inside the widget.
 */
#include "widgets/toast_card.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>

#include "main/theme.h"
#include "widgets/material_icons.h"

namespace vellumor {

namespace {

constexpr int paddingX = 14;
constexpr int paddingY = 11;
constexpr int iconSize = 20;
constexpr int gap = 10;

// Errors interrupt (an alert); the other kinds are polite status messages.
class ToastCardAccessible : public QAccessibleWidget {
public:
    // The accessible role is fixed when the interface is created: AlertMessage for errors and
    // StatusBar for every other kind.
    explicit ToastCardAccessible(ToastCard* card)
        : QAccessibleWidget(card, card->kind() == ToastKind::error ? QAccessible::AlertMessage
                                                                   : QAccessible::StatusBar) {}
    QString text(QAccessible::Text t) const override {
        auto* card = static_cast<ToastCard*>(widget());
        // The name is the kind label, ". ", then the message, as accessibleText builds it. The
        // description is the bare message.
        if (t == QAccessible::Name) return card->accessibleText();
        if (t == QAccessible::Description) return card->message();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* toastCardFactory(const QString& className, QObject* object) {
    // The name compared is the fully qualified meta-object class name. Any other object gets
    // nullptr, so Qt goes on to its other factories.
    if (className == QLatin1String("vellumor::ToastCard") && object && object->isWidgetType())
        return new ToastCardAccessible(static_cast<ToastCard*>(object));
    return nullptr;
}

void installAccessibleFactoryOnce() {
    // The static initializer runs the lambda exactly once per process, even when many cards are
    // built, so the factory is never installed twice.
    static const bool installed = [] {
        QAccessible::installFactory(toastCardFactory);
        return true;
    }();
    (void)installed;
}

std::function<void(QAccessibleEvent*)>& announcer() {
    // There is one hook for all cards, and setAnnouncer replaces it globally. When it is empty,
    // announce falls back to QAccessible::updateAccessibility.
    static std::function<void(QAccessibleEvent*)> handler;
    return handler;
}

}  // namespace

void ToastCard::setAnnouncer(std::function<void(QAccessibleEvent*)> handler) { announcer() = std::move(handler); }

ToastStyle toastStyle(ToastKind kind) {
    switch (kind) {
        case ToastKind::success: return {QStringLiteral("Success"), theme::success, QStringLiteral("check_circle"), 3000};
        case ToastKind::error: return {QStringLiteral("Error"), theme::error, QStringLiteral("error"), 6000};
        case ToastKind::warning: return {QStringLiteral("Warning"), theme::warning, QStringLiteral("warning"), 5000};
        // info, and any value not listed, falls through to the Info style below.
        case ToastKind::info: break;
    }
    return {QStringLiteral("Info"), theme::info, QStringLiteral("info"), 4000};
}

ToastCard::ToastCard(int id, ToastKind kind, const QString& message, const QString& actionLabel, QWidget* parent)
    : QWidget(parent), _id(id), _kind(kind), _message(message) {
    // The factory must be in place before Qt first asks for this card's accessible interface.
    installAccessibleFactoryOnce();
    const ToastStyle style = toastStyle(kind);
    setObjectName(QStringLiteral("ToastCard"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessibleText());

    auto* row = new QHBoxLayout(this);
    // Each margin adds shadowMargin to the padding, so the laid-out content stays inside the body
    // that paintEvent draws.
    row->setContentsMargins(shadowMargin + paddingX, shadowMargin + paddingY, shadowMargin + paddingX,
                            shadowMargin + paddingY);
    row->setSpacing(gap);

    _icon = new QLabel(this);
    _icon->setPixmap(icons::pixmap(style.icon, iconSize, style.accent, devicePixelRatioF()));
    _icon->setFixedSize(iconSize, iconSize);
    _icon->setAccessibleName(style.name);
    row->addWidget(_icon, 0, Qt::AlignTop);

    _text = new QLabel(message, this);
    _text->setObjectName(QStringLiteral("ToastMessage"));
    _text->setWordWrap(true);
    // Plain text makes markup-like characters in the message show literally instead of being
    // rendered.
    _text->setTextFormat(Qt::PlainText);
    QFont font = _text->font();
    font.setPointSizeF(theme::pxToPt(theme::toastMessagePx));
    _text->setFont(font);
    _text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme::css(theme::text)));
    row->addWidget(_text, 1, Qt::AlignVCenter);

    if (!actionLabel.isEmpty()) {
        _action = new QPushButton(actionLabel, this);
        _action->setObjectName(QStringLiteral("ToastAction"));
        _action->setAccessibleName(actionLabel);
        _action->setCursor(Qt::PointingHandCursor);
        _action->setFlat(true);
        _action->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                              "padding: 2px 6px; font-weight: 600; }"
                                              "QPushButton:hover { background: %2; border-radius: 6px; }")
                                   .arg(theme::css(style.accent), theme::css(theme::withOpacity(style.accent, 0.12))));
        connect(_action, &QPushButton::clicked, this, &ToastCard::actionTriggered);
        row->addWidget(_action, 0, Qt::AlignVCenter);
    }
}

QString ToastCard::accessibleText() const { return toastStyle(_kind).name + QStringLiteral(". ") + _message; }

int ToastCard::preferredWidth(int available) const {
    // chrome is the width of everything except the text: margins and padding on both sides, the
    // icon and its gap, plus the action button and another gap when there is one.
    const int chrome = 2 * (shadowMargin + paddingX) + iconSize + gap + (_action ? gap + _action->sizeHint().width() : 0);
    // This is the message's width on a single line, plus 4 px of slack.
    const int textWidth = _text->fontMetrics().horizontalAdvance(_message) + 4;
    const int cap = std::min(theme::toastMaxWidth + 2 * shadowMargin, available);
    // The one-line width is clamped to the cap but kept at least 160 px, unless the cap itself is
    // smaller. With available = 120, the cap is 120 and the result is 120 whatever the text.
    return std::max(std::min(chrome + textWidth, cap), std::min(cap, 160));
}

// The height comes from the layout's height-for-width, so a narrower width lets the message wrap
// onto more lines and makes the card taller.
int ToastCard::heightAt(int width) const { return layout()->totalHeightForWidth(width); }

void ToastCard::enter(QPoint target, bool reducedMotion) {
    _target = target;
    _slide = !reducedMotion;
    // Installing the effect replaces any effect already set. The opacity is driven by
    // _applyProgress.
    auto* effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    _entrance = new QVariantAnimation(this);
    _entrance->setStartValue(0.0);
    _entrance->setEndValue(1.0);
    _entrance->setDuration(theme::toastEntranceMs);
    _entrance->setEasingCurve(QEasingCurve::OutCubic);
    connect(_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _progress = value.toDouble();
        _applyProgress();
    });
    connect(_entrance, &QVariantAnimation::finished, this, [this] {
        _progress = 1.0;
        _applyProgress();
        // Setting nullptr makes Qt delete the opacity effect. From here on, _applyProgress only
        // moves the card.
        setGraphicsEffect(nullptr);  // a settled card paints directly
        // deleteLater is used because this runs inside the animation's own finished signal.
        // Clearing the pointer is what makes isEntering return false.
        _entrance->deleteLater();
        _entrance = nullptr;
    });
    _progress = 0.0;
    // The starting state (transparent, and shifted if sliding) is applied before start, so the
    // card never shows at full opacity in its final place.
    _applyProgress();
    _entrance->start();
}

void ToastCard::place(QPoint target) {
    _target = target;
    _applyProgress();
}

bool ToastCard::isEntering() const { return _entrance != nullptr; }

void ToastCard::_applyProgress() {
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) effect->setOpacity(_progress);
    // While sliding, the card starts above its target by 35% of its body height and drops into
    // place. For a 60 px body the offset is 21 px at progress 0 and 0 at progress 1. With reduced
    // motion it only fades.
    const int offset = _slide ? int(std::lround((1.0 - _progress) * 0.35 * (height() - 2 * shadowMargin))) : 0;
    move(_target.x(), _target.y() - offset);
}

void ToastCard::announce() {
    // Only the first call announces; later calls do nothing.
    if (_announced) return;
    _announced = true;
    QAccessibleEvent shown(this, QAccessible::Alert);
    if (announcer())
        announcer()(&shown);
    else
        QAccessible::updateAccessibility(&shown);
}

void ToastCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    // A soft shadow: a few widening, fading rings below the card.
    for (int i = shadowMargin; i >= 1; --i) {
        QPainterPath ring;
        ring.addRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), theme::cardRadius + i, theme::cardRadius + i);
        painter.fillPath(ring, theme::withOpacity(theme::black, 0.045));
    }
    QPainterPath body;
    // The half-pixel inset lets the 1 px border fall on whole pixels.
    body.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), theme::cardRadius, theme::cardRadius);
    painter.fillPath(body, theme::surfaceRaised);
    painter.setPen(QPen(theme::withOpacity(toastStyle(_kind).accent, theme::toastBorderOpacity), 1.0));
    painter.drawPath(body);
}

void ToastCard::enterEvent(QEnterEvent* event) {
    emit hoverChanged(true);
    QWidget::enterEvent(event);
}

void ToastCard::leaveEvent(QEvent* event) {
    emit hoverChanged(false);
    QWidget::leaveEvent(event);
}

void ToastCard::mousePressEvent(QMouseEvent* event) {
    // Only a left press is remembered. Accepting the event keeps the press from reaching the
    // parent.
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ToastCard::mouseReleaseEvent(QMouseEvent* event) {
    // clicked fires only for a left press followed by a left release inside the card. Moving out
    // before releasing cancels it.
    const bool click = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    if (click) emit clicked();
}

}  // namespace vellumor
