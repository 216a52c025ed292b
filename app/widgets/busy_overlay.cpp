/*
 * Draws a translucent veil over its parent, with a centred card holding a progress bar, a message
 * and, when progress is known, a percentage and a Cancel button. setState drives all of them. A
 * fraction gives a determinate bar and the percent. None turns the bar into a busy indicator and
 * hides both the percentage and Cancel. Cancel only emits cancelRequested; stopping the work is
 * left to whoever listens.
 */
#include "widgets/busy_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "main/theme.h"

namespace vellumor {

namespace {
constexpr int barWidth = 240;
// Bar resolution: a fraction maps onto 0 to 1000, so 0.4567 shows 457 steps.
constexpr int progressSteps = 1000;
}  // namespace

// Every control hangs off _card, which the outer layout keeps centred in the overlay.
BusyOverlay::BusyOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BusyOverlay"));
    setAccessibleName(QStringLiteral("Working"));
    // The veil swallows pointer input: the document below is not to be touched.
    setAttribute(Qt::WA_NoMousePropagation);

    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("BusyCard"));
    _card->setAttribute(Qt::WA_StyledBackground);
    _card->setStyleSheet(QStringLiteral("#BusyCard { background: %1; border: 1px solid %2; border-radius: %3px; }")
                             .arg(theme::css(theme::surfaceRaised), theme::css(theme::outline))
                             .arg(theme::cardRadius));
    outer->addWidget(_card, 0, Qt::AlignCenter);

    auto* column = new QVBoxLayout(_card);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(12);
    _bar = new QProgressBar(_card);
    _bar->setFixedWidth(barWidth);
    _bar->setFixedHeight(4);
    _bar->setTextVisible(false);
    _bar->setAccessibleName(QStringLiteral("Progress"));
    _bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                       "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                            .arg(theme::css(theme::surfaceHigh), theme::css(theme::primary)));
    column->addWidget(_bar, 0, Qt::AlignHCenter);

    _message = new QLabel(_card);
    _message->setObjectName(QStringLiteral("BusyMessage"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    // As wide as the bar; longer messages wrap onto more lines.
    _message->setFixedWidth(barWidth);
    _message->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::text)));
    column->addWidget(_message);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    _percentage = new QLabel(_card);
    _percentage->setObjectName(QStringLiteral("BusyPercentage"));
    _percentage->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::textMuted)));
    _cancel = new QPushButton(QStringLiteral("Cancel"), _card);
    _cancel->setObjectName(QStringLiteral("BusyCancel"));
    _cancel->setAccessibleName(QStringLiteral("Cancel"));
    _cancel->setFlat(true);
    _cancel->setCursor(Qt::PointingHandCursor);
    _cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 4px 8px; }"
                                          "QPushButton:hover { background: %2; border-radius: 6px; }")
                               .arg(theme::css(theme::primary), theme::css(theme::surfaceHigh)));
    connect(_cancel, &QPushButton::clicked, this, &BusyOverlay::cancelRequested);
    row->addStretch();
    row->addWidget(_percentage);
    row->addWidget(_cancel);
    row->addStretch();
    column->addLayout(row);
    // Starts indeterminate with a default message, so no percentage or Cancel shows until real
    // progress arrives.
    setState(QStringLiteral("Working..."), std::nullopt);
}

void BusyOverlay::setState(const QString& message, std::optional<double> progress) {
    _message->setText(message);
    // The overlay's accessible description follows the message, so assistive technology hears what
    // is being done.
    setAccessibleDescription(message);
    if (progress) {
        // The bar uses the fraction clamped to 0 to 1; for example, 0.333 gives a value of 333 of
        // 1000 and the text 33%.
        const double fraction = std::clamp(*progress, 0.0, 1.0);
        _bar->setRange(0, progressSteps);
        _bar->setValue(int(std::lround(fraction * progressSteps)));
        _percentage->setText(QStringLiteral("%1%").arg(std::lround(*progress * 100)));
    } else {
        _bar->setRange(0, 0);  // moving, no known end
    }
    // Cancel is offered only while progress is known.
    _percentage->setVisible(progress.has_value());
    _cancel->setVisible(progress.has_value());
}

QString BusyOverlay::message() const { return _message->text(); }

// Empty while the percentage is hidden, so callers see no stale percent left over from an earlier
// determinate state.
QString BusyOverlay::percentage() const { return _percentage->isVisible() ? _percentage->text() : QString(); }

// Only the veil is painted here: the theme's busyOverlay colour at 70% opacity across the whole
// widget. The card draws its own background from its style sheet.
void BusyOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::withOpacity(theme::busyOverlay, 0.7));
}

}  // namespace vellumor
