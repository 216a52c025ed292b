#pragma once
// Shows a text (extracted or recognised) with its word and character counts,
// selectable, with "Copy" (the whole text to the clipboard) and "Close".
#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vellumor {

class TextViewDialog : public QDialog {
    Q_OBJECT
public:
    TextViewDialog(QString text, QString title, QWidget* parent = nullptr);

    // Shows the dialog modally until it is closed.
    static void showText(const QString& text, const QString& title, QWidget* parent);

    // "{w} words · {c} characters": words are the pieces of the trimmed text
    // between runs of whitespace, characters count the whole text.
    static QString _countLine(const QString& text);

    QLabel* _counts() const { return _countsLabel; }
    QPlainTextEdit* _view() const { return _textView; }
    QPushButton* _copyButton() const { return _copy; }

private:
    void _copyAll();

    QString _text;
    QLabel* _countsLabel = nullptr;
    QPlainTextEdit* _textView = nullptr;
    QPushButton* _copy = nullptr;
};

}  // namespace vellumor
