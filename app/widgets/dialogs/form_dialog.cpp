/*
 * Builds a scrollable list of editors from a list of form field descriptions and reads their
 * values back as a FormResult. The constructor picks each editor from the field's kind: a check
 * box for "checkbox", a drop-down for "combo" and a line edit for anything else. It records each
 * editor in a name-to-editor hash inside the private Parts. result walks the same fields in order,
 * looks each editor up by name and sorts its value into the map that matches the editor's type.
 * ask runs the dialog modally and reads the result before deleting it.
 */
#include "widgets/dialogs/form_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "main/theme.h"
#include "widgets/dialogs/dialog_frame.h"
#include "widgets/material_icons.h"

namespace vellumor {

namespace {
constexpr int contentWidth = 520;
constexpr int contentHeight = 440;
constexpr int optionTextWidth = 420;  // longer option texts end in an ellipsis
}  // namespace

// Held behind a pointer and freed by the destructor; the widgets it points to are children of the
// dialog, so only this struct is deleted by hand.
struct FormDialog::Parts {
    QList<FormFieldInfo> fields;
    QHash<QString, QWidget*> editors;
    QCheckBox* flatten = nullptr;
    QPushButton* apply = nullptr;
};

FormDialog::FormDialog(QList<FormFieldInfo> fields, QWidget* parent) : QDialog(parent), _parts(new Parts) {
    _parts->fields = std::move(fields);
    QVBoxLayout* column = dialog_frame::begin(
        this, QStringLiteral("Fill form (%1 fields)").arg(_parts->fields.size()), contentWidth);
    // The scroll area added below with stretch 1 gets whatever part of the fixed 440 px the
    // divider, flatten box and note leave over.
    column->parentWidget()->setFixedHeight(contentHeight);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAccessibleName(QStringLiteral("Form fields"));
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 8, 0);
    rows->setSpacing(10);

    for (const FormFieldInfo& field : std::as_const(_parts->fields)) {
        QWidget* editor = nullptr;
        if (field.kind == QStringLiteral("checkbox")) {
            auto* box = new QCheckBox(field.label, list);
            // Only the exact string "true" checks the box; "True", "1" or an empty value leave it
            // clear.
            box->setChecked(field.value == QStringLiteral("true"));
            box->setEnabled(!field.readOnly);
            rows->addWidget(box);
            editor = box;
        } else if (field.kind == QStringLiteral("combo")) {
            auto* label = new QLabel(field.label, list);
            auto* combo = new QComboBox(list);
            const QFontMetrics metrics(combo->font());
            // Each item shows the option cut to 420 px with an ellipsis, but keeps the full text
            // as its data, which is what result returns.
            for (const QString& option : field.options)
                combo->addItem(metrics.elidedText(option, Qt::ElideRight, optionTextWidth), option);
            // A value that is not one of the options shows no choice.
            combo->setCurrentIndex(int(field.options.indexOf(field.value)));
            combo->setEnabled(!field.readOnly);
            label->setBuddy(combo);
            rows->addWidget(label);
            rows->addWidget(combo);
            editor = combo;
        } else {
            auto* label = new QLabel(field.label, list);
            auto* line = new QLineEdit(field.value, list);
            if (field.readOnly) {
                line->setReadOnly(true);
                QAction* lock = line->addAction(icons::icon(QStringLiteral("lock"), theme::textMuted, 16),
                                                QLineEdit::TrailingPosition);
                lock->setToolTip(QStringLiteral("Read-only field"));
                lock->setObjectName(QStringLiteral("ReadOnlyLock"));
            }
            label->setBuddy(line);
            rows->addWidget(label);
            rows->addWidget(line);
            editor = line;
        }
        // Two fields sharing a name leave the hash pointing at the later editor, so result reads
        // that one for both.
        editor->setObjectName(field.name);
        editor->setAccessibleName(field.label);
        _parts->editors.insert(field.name, editor);
    }
    // The stretch keeps a short list at the top of the scroll area instead of spreading it over
    // the height.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    _parts->flatten = new QCheckBox(QStringLiteral("Flatten fields after filling"), this);
    column->addWidget(_parts->flatten);
    column->addWidget(
        dialog_frame::mutedLine(QStringLiteral("Bakes the values into the page so they cannot be edited."), this));

    _parts->apply = dialog_frame::addActions(this, QStringLiteral("Apply")).primary;
    connect(_parts->apply, &QPushButton::clicked, this, &QDialog::accept);
}

FormDialog::~FormDialog() { delete _parts; }

FormResult FormDialog::result() const {
    FormResult out;
    out.flatten = _parts->flatten->isChecked();
    for (const FormFieldInfo& field : std::as_const(_parts->fields)) {
        QWidget* editor = _parts->editors.value(field.name);
        // The editor's type, not field.kind, chooses the map. A name missing from the hash gives a
        // null editor, and that field is left out of every map.
        if (auto* box = qobject_cast<QCheckBox*>(editor)) {
            out.checkValues.insert(field.name, box->isChecked());
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // An untouched drop-down whose value matched no option has index -1, so it reports the
            // field's original value; otherwise the full option text stored as item data is
            // returned.
            out.comboValues.insert(field.name,
                                   combo->currentIndex() < 0 ? field.value : combo->currentData().toString());
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            out.textValues.insert(field.name, line->text());
        }
    }
    return out;
}

std::optional<FormResult> FormDialog::ask(const QList<FormFieldInfo>& fields, QWidget* parent) {
    QPointer<FormDialog> dialog = new FormDialog(fields, parent);
    const int outcome = dialog->exec();
    // QPointer becomes null if the dialog was destroyed while exec ran, for example together with
    // its parent, and then the answer is none.
    if (!dialog) return std::nullopt;
    std::optional<FormResult> chosen;
    if (outcome == QDialog::Accepted) chosen = dialog->result();
    delete dialog;
    return chosen;
}

QWidget* FormDialog::_editor(const QString& fieldName) const { return _parts->editors.value(fieldName); }
QCheckBox* FormDialog::_flattenBox() const { return _parts->flatten; }
QPushButton* FormDialog::_applyButton() const { return _parts->apply; }

}  // namespace vellumor
