#pragma once
// Options for recognising text: the document's language (by name) and the
// resolution the pages are rendered at.
#include <QDialog>
#include <QStringList>
#include <optional>

#include "widgets/dialog_results.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace vellumor {

class OcrDialog : public QDialog {
    Q_OBJECT
public:
    explicit OcrDialog(QStringList languages, QWidget* parent = nullptr);

    OcrOptions options() const;
    static std::optional<OcrOptions> ask(const QStringList& languages, QWidget* parent);

    // "English" for "eng", …; any other code as it is.
    static QString _languageName(const QString& code);

    QComboBox* _languageBox() const { return _language; }
    QSlider* _dpiSlider() const { return _slider; }
    QLabel* _dpiLine() const { return _line; }
    QPushButton* _recogniseButton() const { return _recognise; }

private:
    int _dpi() const;

    QStringList _codes;
    QComboBox* _language = nullptr;
    QSlider* _slider = nullptr;
    QLabel* _line = nullptr;
    QPushButton* _recognise = nullptr;
};

}  // namespace vellumor
