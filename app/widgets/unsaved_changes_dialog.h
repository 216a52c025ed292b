#pragma once
// The question asked before a document with unsaved edits is closed.
#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <optional>

namespace vellumor {

enum class UnsavedChoice { save, discard, cancel };

class UnsavedChangesDialog : public QDialog {
    Q_OBJECT
public:
    explicit UnsavedChangesDialog(const QString& name, QWidget* parent = nullptr);

    // The button pressed, or none when the dialog was dismissed without one.
    std::optional<UnsavedChoice> choice() const { return _choice; }

    // Opens the dialog window-modal over parent and yields the answer once
    // it is given (the caller's handler has long returned by then).
    static QCoro::Task<std::optional<UnsavedChoice>> ask(QString name, QWidget* parent);

private:
    std::optional<UnsavedChoice> _choice;
};

}  // namespace vellumor
