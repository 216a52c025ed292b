#pragma once
// The password that protects the document, typed twice, with the two
// permissions a reader gets.
#include <QDialog>
#include <optional>

#include "widgets/dialog_results.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vellumor {

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget* parent = nullptr);

    std::optional<PasswordResult> result() const { return _result; }
    static std::optional<PasswordResult> ask(QWidget* parent);

    QLineEdit* _passwordField() const { return _password; }
    QLineEdit* _repeatField() const { return _repeat; }
    QAction* _showHide() const { return _toggle; }
    QLabel* _errorLine() const { return _error; }
    QCheckBox* _printingBox() const { return _printing; }
    QCheckBox* _copyingBox() const { return _copying; }
    QPushButton* _protectButton() const { return _protect; }

private:
    void _setHidden(bool hidden);
    // Length first, then whether the two agree; the password is never trimmed.
    void _submit();

    bool _hidden = true;
    QLineEdit* _password = nullptr;
    QLineEdit* _repeat = nullptr;
    QAction* _toggle = nullptr;
    QLabel* _error = nullptr;
    QCheckBox* _printing = nullptr;
    QCheckBox* _copying = nullptr;
    QPushButton* _protect = nullptr;
    std::optional<PasswordResult> _result;
};

}  // namespace vellumor
