/*
 * Asks whether to save, discard or cancel before a document with unsaved edits is closed. Each
 * button stores its UnsavedChoice and accepts the dialog; ask awaits the dialog, copies that
 * choice out and then deletes it.
 */
#include "widgets/unsaved_changes_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "main/theme.h"
#include "widgets/awaited_dialog.h"

namespace vellumor {

UnsavedChangesDialog::UnsavedChangesDialog(const QString& name, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Unsaved changes"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(18);

    auto* title = new QLabel(QStringLiteral("Unsaved changes"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(theme::pxToPt(18));
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);

    auto* text = new QLabel(QStringLiteral("\"%1\" has edits that have not been written to disk.").arg(name));
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    column->addWidget(text);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Every button, Cancel included, records its choice and accepts, so only dismissing without a
    // button leaves _choice empty. Auto-default is off, so only Save, made default below, answers
    // Enter.
    const auto button = [this, row](const QString& label, const char* role, UnsavedChoice choice) {
        auto* b = new QPushButton(label);
        b->setProperty("role", role);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, choice] {
            _choice = choice;
            accept();
        });
        row->addWidget(b);
        return b;
    };
    button(QStringLiteral("Cancel"), "text", UnsavedChoice::cancel);
    button(QStringLiteral("Discard"), "text", UnsavedChoice::discard);
    QPushButton* save = button(QStringLiteral("Save"), "primary", UnsavedChoice::save);
    save->setDefault(true);
    save->setFocus();
    column->addLayout(row);
}

QCoro::Task<std::optional<UnsavedChoice>> UnsavedChangesDialog::ask(QString name, QWidget* parent) {
    // Held in a QPointer because the dialog can be destroyed while it is awaited, for example
    // along with its parent; in that case the answer is nullopt.
    QPointer<UnsavedChangesDialog> dialog = new UnsavedChangesDialog(name, parent);
    co_await openAndAwait(dialog);
    if (!dialog) co_return std::nullopt;
    const std::optional<UnsavedChoice> choice = dialog->choice();
    // Deleted only after its choice has been copied out.
    dialog->deleteLater();
    co_return choice;
}

}  // namespace vellumor
