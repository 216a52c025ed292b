#pragma once
// The last question before a redaction: the text that goes, the pages that
// become pictures and what else leaves the file.
#include <QDialog>
#include <QList>

#include "widgets/dialog_results.h"

class QLabel;
class QPushButton;

namespace vellumor {

class RedactionConfirmDialog : public QDialog {
    Q_OBJECT
public:
    explicit RedactionConfirmDialog(RedactionConfirmation what, QWidget* parent = nullptr);

    // True only when "Redact" was pressed.
    static bool ask(const RedactionConfirmation& what, QWidget* parent);

    // The text trimmed, whitespace runs collapsed, cut after 90 characters with "…".
    static QString _shownText(const QString& text);
    // "2", "2 and 5", "2, 5 and 9".
    static QString _pageList(const QList<int>& pages);
    // The lines under the quoted text, in order.
    static QStringList _lines(const RedactionConfirmation& what);

    QLabel* _quoted() const { return _quote; }
    QPushButton* _redactButton() const { return _redact; }

private:
    QLabel* _quote = nullptr;
    QPushButton* _redact = nullptr;
};

}  // namespace vellumor
