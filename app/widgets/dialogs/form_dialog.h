#pragma once
// Filling a PDF form: one editor per field in field order (a text field, a
// check box or a drop-down), read-only fields locked, and the choice to
// flatten the values into the page.
#include <QDialog>
#include <QList>
#include <optional>

#include "services/pdf_service.h"
#include "widgets/dialog_results.h"

class QCheckBox;
class QPushButton;

namespace vellumor {

class FormDialog : public QDialog {
    Q_OBJECT
public:
    explicit FormDialog(QList<FormFieldInfo> fields, QWidget* parent = nullptr);
    ~FormDialog() override;

    // Every field's current value (an untouched drop-down whose value is not
    // among its options keeps that value) and the flatten choice.
    FormResult result() const;

    // Shows the dialog modally; none when cancelled.
    static std::optional<FormResult> ask(const QList<FormFieldInfo>& fields, QWidget* parent);

    // For tests: the editor of a field (by field name) and the flatten box.
    QWidget* _editor(const QString& fieldName) const;
    QCheckBox* _flattenBox() const;
    QPushButton* _applyButton() const;

private:
    struct Parts;
    Parts* _parts;
};

}  // namespace vellumor
