/*
 * Asks for a watermark text and an opacity percentage and hands them back as a WatermarkResult.
 * The constructor builds the frame, a prefilled text field and a 5–60 slider whose moves are
 * snapped to multiples of 5. Apply and Return in the field both go through _submit, which stores
 * the trimmed text with the slider value and accepts. ask runs the dialog modally and returns that
 * stored result only when the dialog was accepted.
 */
#include "widgets/dialogs/watermark_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QToolTip>
#include <QVBoxLayout>

#include "widgets/dialogs/dialog_frame.h"

namespace vellumor {

namespace {
constexpr int contentWidth = 420;
constexpr int lowest = 5;
constexpr int highest = 60;
constexpr int step = 5;
constexpr int startOpacity = 18;
}  // namespace

WatermarkDialog::WatermarkDialog(QWidget* parent) : QDialog(parent) {
    QVBoxLayout* column = dialog_frame::begin(this, QStringLiteral("Add watermark"), contentWidth);

    auto* textLabel = new QLabel(QStringLiteral("Watermark text"), this);
    _text = new QLineEdit(QStringLiteral("CONFIDENTIAL"), this);
    _text->setAccessibleName(QStringLiteral("Watermark text"));
    _text->setInputMethodHints(Qt::ImhPreferUppercase);  // a hint to the keyboard; the text is used as typed
    textLabel->setBuddy(_text);
    column->addWidget(textLabel);
    column->addWidget(_text);
    column->addWidget(dialog_frame::mutedLine(QStringLiteral("Drawn diagonally across every page."), this));
    column->addSpacing(6);

    _line = new QLabel(this);
    column->addWidget(_line);
    _slider = new QSlider(Qt::Horizontal, this);
    _slider->setAccessibleName(QStringLiteral("Opacity"));
    _slider->setRange(lowest, highest);
    _slider->setSingleStep(step);
    _slider->setPageStep(step);
    _slider->setValue(startOpacity);  // between two stops until the user moves it
    column->addWidget(_slider);
    const auto showOpacity = [this] { _line->setText(QStringLiteral("Opacity: %1%").arg(_slider->value())); };
    showOpacity();
    connect(_slider, &QSlider::valueChanged, this, [this, showOpacity](int value) {
        // The user's moves land on the stops 5, 10, … 60.
        const int snapped = lowest + ((value - lowest + step / 2) / step) * step;
        if (snapped != value) {
            // setValue re-emits valueChanged with the snapped value, and that nested call updates
            // the label; returning here keeps the unsnapped value from ever being shown.
            _slider->setValue(snapped);
            return;
        }
        showOpacity();
    });
    connect(_slider, &QSlider::sliderMoved, this, [this] {
        QToolTip::showText(QCursor::pos(), QStringLiteral("%1%").arg(_slider->value()), _slider);
    });

    _apply = dialog_frame::addActions(this, QStringLiteral("Apply")).primary;
    connect(_apply, &QPushButton::clicked, this, [this] { _submit(); });
    connect(_text, &QLineEdit::returnPressed, this, [this] { _submit(); });
    _text->setFocus();
    _text->selectAll();
}

void WatermarkDialog::_submit() {
    const QString text = _text->text().trimmed();
    // A blank or whitespace-only text leaves _result untouched and the dialog open.
    if (text.isEmpty()) return;
    _result = WatermarkResult{text, _slider->value()};
    accept();
}

std::optional<WatermarkResult> WatermarkDialog::ask(QWidget* parent) {
    // The QPointer goes null if the dialog is deleted while exec is still running, and the check
    // below turns that into no result.
    QPointer<WatermarkDialog> dialog = new WatermarkDialog(parent);
    const int outcome = dialog->exec();
    if (!dialog) return std::nullopt;
    std::optional<WatermarkResult> chosen;
    if (outcome == QDialog::Accepted) chosen = dialog->result();
    // Deleted here rather than left to the parent, which would otherwise keep it alive until the
    // parent itself is destroyed.
    delete dialog;
    return chosen;
}

}  // namespace vellumor
