// PdfService: describing and filling form fields.
#include "services/pdf_service.h"
#include "services/pdf_service_internal.h"

namespace vellumor {

namespace {

// Key shared by describeFormFields and fillForm: a named field uses its name, an unnamed one its
// position in formFields(), so position 2 gives "__field_2". Both loops count every field, so the
// keys agree only while formFields() returns the fields in the same order both times.
QString keyOf(const pdf::FormField& field, qsizetype position) {
    return field.name.isEmpty() ? QStringLiteral("__field_%1").arg(position) : field.name;
}

// A combo box may store an export value beside each item's display text: the
// user sees and chooses display texts.
QString displayTextOf(const QList<pdf::ComboItem>& items, const QString& value) {
    // Returns the display text of the first item whose export value equals value, or value itself
    // when none does. Items {("DE", "Germany")} turn "DE" into "Germany", while "XX" stays "XX".
    for (const pdf::ComboItem& item : items)
        if (item.exportValue == value) return item.displayText;
    return value;
}

// Turns the text the user chose back into what the field stores. An exact export value is kept
// before any display text is searched, so when one item's export value equals another item's
// display text, the text stands as given.
QString exportValueOf(const QList<pdf::ComboItem>& items, const QString& text) {
    for (const pdf::ComboItem& item : items)
        if (item.exportValue == text) return text;
    for (const pdf::ComboItem& item : items)
        if (item.displayText == text) return item.exportValue;
    return text;
}

}  // namespace

QList<FormFieldInfo> PdfService::describeFormFields(const QByteArray& bytes) {
    return pdf_service_internal::read(bytes, [](pdf::Document& document) {
        QList<FormFieldInfo> infos;
        const QList<pdf::FormField> fields = document.formFields();
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const pdf::FormField& field = fields.at(i);
            // The index still advances past skipped fields, which keeps the keys of unnamed fields
            // equal to the ones fillForm computes.
            if (field.kind == pdf::FieldKind::other) continue;
            FormFieldInfo info;
            info.name = keyOf(field, i);
            info.label = _humanise(field.name);
            // The numbering counts skipped fields too, so the shown numbers can have gaps.
            if (info.label.isEmpty()) info.label = QStringLiteral("Field %1").arg(i + 1);
            info.readOnly = field.readOnly;
            switch (field.kind) {
            case pdf::FieldKind::text:
                info.kind = QStringLiteral("text");
                info.value = pdf::Document::textValue(field);
                break;
            case pdf::FieldKind::checkbox:
                info.kind = QStringLiteral("checkbox");
                info.value = pdf::Document::isChecked(field) ? QStringLiteral("true") : QStringLiteral("false");
                break;
            case pdf::FieldKind::combo: {
                info.kind = QStringLiteral("combo");
                const QList<pdf::ComboItem> items = pdf::Document::comboItems(field);
                for (const pdf::ComboItem& item : items) info.options.append(item.displayText);
                const QStringList selected = pdf::Document::comboSelectedValues(field);
                // Only the first selected value is shown, and a combo with nothing selected
                // reports an empty value.
                info.value = selected.isEmpty() ? QString() : displayTextOf(items, selected.first());
                break;
            }
            case pdf::FieldKind::other:
                break;
            }
            infos.append(info);
        }
        return infos;
    });
}

QByteArray PdfService::fillForm(const QByteArray& bytes, const QMap<QString, QString>& textValues,
                                const QMap<QString, bool>& checkValues, const QMap<QString, QString>& comboValues,
                                bool flatten) {
    return pdf_service_internal::edit(bytes, [&](pdf::Document& document) {
        QList<pdf::FormField> fields = document.formFields();
        for (qsizetype i = 0; i < fields.size(); ++i) {
            pdf::FormField& field = fields[i];
            // A read-only field is left alone even when a value for its key was supplied. A key
            // missing from the map for the field's kind leaves the field unchanged.
            if (field.readOnly) continue;
            const QString key = keyOf(field, i);
            switch (field.kind) {
            case pdf::FieldKind::text:
                if (textValues.contains(key)) pdf::Document::setText(field, textValues.value(key));
                break;
            case pdf::FieldKind::checkbox:
                if (checkValues.contains(key)) pdf::Document::setChecked(field, checkValues.value(key));
                break;
            case pdf::FieldKind::combo:
                // The chosen display text is mapped back to an export value before it is stored.
                if (comboValues.contains(key))
                    pdf::Document::setComboSelection(
                        field, {exportValueOf(pdf::Document::comboItems(field), comboValues.value(key))});
                break;
            case pdf::FieldKind::other:
                break;
            }
        }
        // Fresh appearances, so that every viewer shows the new values (and a
        // flattened page keeps them).
        document.generateAppearances();
        if (flatten) document.flattenFormFields();
    });
}

}  // namespace vellumor
