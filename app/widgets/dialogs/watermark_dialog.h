#pragma once
// The watermark's text and opacity.
#include <QDialog>
#include <optional>

#include "widgets/dialog_results.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace vellumor {

class WatermarkDialog : public QDialog {
    Q_OBJECT
public:
    explicit WatermarkDialog(QWidget* parent = nullptr);

    // Set once the dialog was submitted with a text.
    std::optional<WatermarkResult> result() const { return _result; }
    static std::optional<WatermarkResult> ask(QWidget* parent);

    QLineEdit* _textField() const { return _text; }
    QSlider* _opacitySlider() const { return _slider; }
    QLabel* _opacityLine() const { return _line; }
    QPushButton* _applyButton() const { return _apply; }

private:
    // Trims the text; an empty one keeps the dialog open.
    void _submit();

    QLineEdit* _text = nullptr;
    QSlider* _slider = nullptr;
    QLabel* _line = nullptr;
    QPushButton* _apply = nullptr;
    std::optional<WatermarkResult> _result;
};

}  // namespace vellumor
