/*
 * Asks for a password twice plus two permission choices, and accepts only once _submit finds the
 * password long enough and both entries equal. Problems appear in an error-coloured line that
 * stays hidden until the first failed attempt. A successful attempt stores a PasswordResult before
 * accepting, and ask returns that stored value. A trailing action on the first field switches both
 * fields between hidden and shown together.
 */
#include "widgets/dialogs/password_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "main/theme.h"
#include "widgets/dialogs/dialog_frame.h"
#include "widgets/material_icons.h"

namespace vellumor {

namespace {
constexpr int contentWidth = 440;
constexpr int minimumLength = 6;
}  // namespace

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent) {
    QVBoxLayout* column = dialog_frame::begin(this, QStringLiteral("Protect with a password"), contentWidth);

    auto* passwordLabel = new QLabel(QStringLiteral("Password"), this);
    _password = new QLineEdit(this);
    _password->setAccessibleName(QStringLiteral("Password"));
    passwordLabel->setBuddy(_password);
    // Created without an icon; the _setHidden(true) call at the end of the constructor gives it
    // its icon, tooltip and text.
    _toggle = _password->addAction(QIcon(), QLineEdit::TrailingPosition);
    column->addWidget(passwordLabel);
    column->addWidget(_password);
    column->addWidget(dialog_frame::mutedLine(QStringLiteral("AES-256. At least 6 characters."), this));

    auto* repeatLabel = new QLabel(QStringLiteral("Repeat password"), this);
    _repeat = new QLineEdit(this);
    _repeat->setAccessibleName(QStringLiteral("Repeat password"));
    repeatLabel->setBuddy(_repeat);
    column->addWidget(repeatLabel);
    column->addWidget(_repeat);

    _error = new QLabel(this);
    _error->setWordWrap(true);
    QPalette errorPalette = _error->palette();
    errorPalette.setColor(QPalette::WindowText, theme::error);
    _error->setPalette(errorPalette);
    _error->hide();
    column->addWidget(_error);

    _printing = new QCheckBox(QStringLiteral("Allow printing"), this);
    _copying = new QCheckBox(QStringLiteral("Allow copying text"), this);
    _printing->setChecked(true);
    _copying->setChecked(true);
    column->addWidget(_printing);
    column->addWidget(_copying);
    column->addWidget(dialog_frame::mutedLine(
        QStringLiteral("Anyone opening the file will need this password. It cannot be recovered."), this));

    _protect = dialog_frame::addActions(this, QStringLiteral("Protect")).primary;
    // The button does not accept directly: both it and Enter in the repeat field go through
    // _submit, so an invalid entry never closes the dialog.
    connect(_protect, &QPushButton::clicked, this, [this] { _submit(); });
    connect(_repeat, &QLineEdit::returnPressed, this, [this] { _submit(); });
    // Enter in the first field only moves focus on to the repeat field.
    connect(_password, &QLineEdit::returnPressed, _repeat, [this] { _repeat->setFocus(); });
    connect(_toggle, &QAction::triggered, this, [this] { _setHidden(!_hidden); });
    _setHidden(true);
    _password->setFocus();
}

void PasswordDialog::_setHidden(bool hidden) {
    _hidden = hidden;
    const QLineEdit::EchoMode mode = hidden ? QLineEdit::Password : QLineEdit::Normal;
    _password->setEchoMode(mode);
    _repeat->setEchoMode(mode);
    const QString tip = hidden ? QStringLiteral("Show") : QStringLiteral("Hide");
    _toggle->setIcon(icons::icon(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                                 theme::textMuted, 18));
    _toggle->setToolTip(tip);
    _toggle->setText(tip);
}

void PasswordDialog::_submit() {
    const QString password = _password->text();
    QString problem;
    // size counts UTF-16 units, so five letters fail here and the match check is not reached. The
    // two texts are compared exactly, so a trailing space in one makes them differ.
    if (password.size() < minimumLength)
        problem = QStringLiteral("Use at least 6 characters.");
    else if (_repeat->text() != password)
        problem = QStringLiteral("The two passwords do not match.");
    if (!problem.isEmpty()) {
        _error->setText(problem);
        _error->show();
        // A failed attempt leaves the dialog open and _result unset.
        return;
    }
    _result = PasswordResult{password, _printing->isChecked(), _copying->isChecked()};
    accept();
}

std::optional<PasswordResult> PasswordDialog::ask(QWidget* parent) {
    QPointer<PasswordDialog> dialog = new PasswordDialog(parent);
    const int outcome = dialog->exec();
    if (!dialog) return std::nullopt;
    std::optional<PasswordResult> chosen;
    // Only a successful _submit calls accept, and it sets _result first, so an accepted dialog
    // always has a value here.
    if (outcome == QDialog::Accepted) chosen = dialog->result();
    delete dialog;
    return chosen;
}

}  // namespace vellumor
