#pragma once
// The common frame of the editor's small dialogs: a heading, a content column
// of a fixed width and a row of actions at the bottom (a text-style "Cancel"
// and one primary button).
#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vellumor::dialog_frame {

// Titles the dialog, adds its heading and returns the column to fill.
QVBoxLayout* begin(QDialog* dialog, const QString& title, int contentWidth);
// Adds "Cancel" (connected to reject) and the primary action, which the
// caller connects, under the content.
struct Actions {
    QPushButton* cancel;
    QPushButton* primary;
};
Actions addActions(QDialog* dialog, const QString& actionLabel, const QString& cancelLabel = QStringLiteral("Cancel"));
// A wrapped line in the muted text colour.
QLabel* mutedLine(const QString& text, QWidget* parent);

}  // namespace vellumor::dialog_frame
