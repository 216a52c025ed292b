/*
 * Offers the given languages by readable name and a render resolution picked on a slider, and
 * returns both as OcrOptions. The combo stores each language code as item data beside its name.
 * The slider stores a step index that _dpi turns into dots per inch. So options reads both values
 * back without parsing any displayed text. ask runs the dialog modally and returns none unless it
 * was accepted.
 */
#include "widgets/dialogs/ocr_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QToolTip>
#include <QVBoxLayout>

#include "widgets/dialogs/dialog_frame.h"

namespace vellumor {

namespace {
constexpr int contentWidth = 420;
// The slider's stops: 120, 160, … 400 dpi.
constexpr int lowestDpi = 120;
constexpr int dpiStep = 40;
// The slider runs from 0 to this value, so it has eight positions: 0 gives 120 dpi and 7 gives 120
// + 7 × 40 = 400.
constexpr int stops = 7;
constexpr int startDpi = 200;
}  // namespace

OcrDialog::OcrDialog(QStringList languages, QWidget* parent) : QDialog(parent), _codes(std::move(languages)) {
    QVBoxLayout* column = dialog_frame::begin(this, QStringLiteral("Recognise text (OCR)"), contentWidth);

    auto* languageLabel = new QLabel(QStringLiteral("Document language"), this);
    _language = new QComboBox(this);
    _language->setAccessibleName(QStringLiteral("Document language"));
    for (const QString& code : std::as_const(_codes)) _language->addItem(_languageName(code), code);
    const qsizetype english = _codes.indexOf(QStringLiteral("eng"));
    // English is chosen when "eng" is offered, otherwise the first code. With an empty list, index
    // 0 selects nothing, and options then returns an empty language.
    _language->setCurrentIndex(english >= 0 ? int(english) : 0);
    languageLabel->setBuddy(_language);
    column->addWidget(languageLabel);
    column->addWidget(_language);
    column->addSpacing(6);

    _line = new QLabel(this);
    column->addWidget(_line);
    _slider = new QSlider(Qt::Horizontal, this);
    _slider->setAccessibleName(QStringLiteral("Render quality"));
    _slider->setRange(0, stops);
    _slider->setPageStep(1);
    // (200 − 120) / 40 = 2, the third position.
    _slider->setValue((startDpi - lowestDpi) / dpiStep);
    column->addWidget(_slider);
    column->addWidget(
        dialog_frame::mutedLine(QStringLiteral("Higher DPI reads small print better and takes longer."), this));
    const auto showDpi = [this] { _line->setText(QStringLiteral("Render quality: %1 DPI").arg(_dpi())); };
    showDpi();
    // The label follows every value change, from the keyboard and clicks as well, while the
    // tooltip appears only while the handle is dragged.
    connect(_slider, &QSlider::valueChanged, this, showDpi);
    connect(_slider, &QSlider::sliderMoved, this, [this] {
        QToolTip::showText(QCursor::pos(), QStringLiteral("%1 DPI").arg(_dpi()), _slider);
    });

    _recognise = dialog_frame::addActions(this, QStringLiteral("Recognise")).primary;
    _recognise->setDefault(true);
    connect(_recognise, &QPushButton::clicked, this, &QDialog::accept);
}

// Step index to dpi: value 3 gives 120 + 3 × 40 = 240.
int OcrDialog::_dpi() const { return lowestDpi + _slider->value() * dpiStep; }

OcrOptions OcrDialog::options() const {
    OcrOptions out;
    out.language = _language->currentData().toString();
    out.dpi = _dpi();
    return out;
}

std::optional<OcrOptions> OcrDialog::ask(const QStringList& languages, QWidget* parent) {
    QPointer<OcrDialog> dialog = new OcrDialog(languages, parent);
    const int outcome = dialog->exec();
    if (!dialog) return std::nullopt;
    std::optional<OcrOptions> chosen;
    if (outcome == QDialog::Accepted) chosen = dialog->options();
    delete dialog;
    return chosen;
}

QString OcrDialog::_languageName(const QString& code) {
    static const QList<std::pair<QString, QString>> names{
        {QStringLiteral("eng"), QStringLiteral("English")},    {QStringLiteral("spa"), QStringLiteral("Spanish")},
        {QStringLiteral("fra"), QStringLiteral("French")},     {QStringLiteral("deu"), QStringLiteral("German")},
        {QStringLiteral("ita"), QStringLiteral("Italian")},    {QStringLiteral("por"), QStringLiteral("Portuguese")},
        {QStringLiteral("nld"), QStringLiteral("Dutch")},      {QStringLiteral("cat"), QStringLiteral("Catalan")},
        {QStringLiteral("osd"), QStringLiteral("Orientation detection")},
    };
    // A linear search over the nine known pairs; an unknown code such as "jpn" is returned
    // unchanged as its own name.
    for (const auto& [known, name] : names)
        if (known == code) return name;
    return code;
}

}  // namespace vellumor
