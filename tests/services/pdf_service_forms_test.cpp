// Form fields: described in collection order, filled by key, flattened.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "services/pdf_service.h"
#include "support/pdf_factory.h"

using vellumor::FormFieldInfo;
using vellumor::PdfService;
namespace ts = testing_support;
using Spec = ts::FormFieldSpec;

namespace {

// Tests describing, filling and flattening form fields, using forms built by the factory and forms
// from the corpus's forms directory. The sample form has eight fields: text, checkbox, combo,
// radio, list box, an unnamed field, a read-only field and one under a parent named address. A
// lookup helper finds a described field by name and records a failure if it is missing. Each test
// reads the result back with describeFormFields, inspect, extractText and qpdf --check.
QByteArray sampleForm() {
    return ts::makeFormPdf({
        Spec{Spec::text, QStringLiteral("first_name"), QStringLiteral("Ann")},
        Spec{Spec::checkbox, QStringLiteral("agree"), QStringLiteral("false")},
        Spec{Spec::combo, QStringLiteral("favouriteColour"), QStringLiteral("g"), false,
             {QStringLiteral("Red"), QStringLiteral("g|Green")}},
        Spec{Spec::radio, QStringLiteral("choice"), QStringLiteral("true")},
        Spec{Spec::text, QString(), QString()},
        Spec{Spec::text, QStringLiteral("locked"), QStringLiteral("fixed"), true},
        Spec{Spec::text, QStringLiteral("line-2"), QString(), false, {}, QStringLiteral("address")},
        Spec{Spec::listBox, QStringLiteral("list"), QString(), false, {QStringLiteral("A")}},
    });
}

FormFieldInfo find(const QList<FormFieldInfo>& fields, const QString& name) {
    // Linear search by full field name; the first match wins.
    for (const FormFieldInfo& f : fields)
        if (f.name == name) return f;
    ADD_FAILURE() << "no field " << name.toStdString();
    // After recording the failure, returns an empty info so the caller's value check also fails
    // but the test goes on.
    return {};
}

}  // namespace

TEST(PdfServiceForms, DescribeInCollectionOrder) {
    const QList<FormFieldInfo> fields = PdfService::describeFormFields(sampleForm());
    ASSERT_EQ(fields.size(), 6);  // the radio button and the list box are not offered
    // Labels come from the names: first_name becomes "First name", agree becomes "Agree".
    EXPECT_EQ(fields.at(0), (FormFieldInfo{QStringLiteral("first_name"), QStringLiteral("First name"),
                                           QStringLiteral("text"), QStringLiteral("Ann"), false, {}}));
    EXPECT_EQ(fields.at(1), (FormFieldInfo{QStringLiteral("agree"), QStringLiteral("Agree"),
                                           QStringLiteral("checkbox"), QStringLiteral("false"), false, {}}));
    // The option "g|Green" pairs the stored value g with the shown text Green; both the value and
    // the options are reported by their shown text.
    EXPECT_EQ(fields.at(2), (FormFieldInfo{QStringLiteral("favouriteColour"), QStringLiteral("Favourite Colour"),
                                           QStringLiteral("combo"), QStringLiteral("Green"), false,
                                           {QStringLiteral("Red"), QStringLiteral("Green")}}));
    // The fifth field in the collection has no name.
    EXPECT_EQ(fields.at(3).name, QStringLiteral("__field_4"));
    EXPECT_EQ(fields.at(3).label, QStringLiteral("Field 5"));
    // Fifth offered field: the read-only "locked" field.
    EXPECT_TRUE(fields.at(4).readOnly);
    // The name joins the parent and child with a dot, and the label is built from both parts.
    EXPECT_EQ(fields.at(5).name, QStringLiteral("address.line-2"));
    EXPECT_EQ(fields.at(5).label, QStringLiteral("Address line 2"));
    // A document without a form yields an empty list rather than an error.
    EXPECT_TRUE(PdfService::describeFormFields(ts::makeNumberedPdf(1)).isEmpty());
}

TEST(PdfServiceForms, FillSetsValuesAndSkipsReadOnlyFields) {
    // Text values, checkbox states and combo choices go in three separate maps; the last argument
    // false keeps the fields live instead of flattening them.
    const QByteArray filled = PdfService::fillForm(
        sampleForm(),
        {{QStringLiteral("first_name"), QStringLiteral("Bob")},
         {QStringLiteral("__field_4"), QStringLiteral("Zed")},
         {QStringLiteral("locked"), QStringLiteral("changed")},
         {QStringLiteral("address.line-2"), QStringLiteral("Flat 3")},
         {QStringLiteral("agree"), QStringLiteral("ignored: not a text box")}},
        {{QStringLiteral("agree"), true}}, {{QStringLiteral("favouriteColour"), QStringLiteral("Red")}}, false);
    EXPECT_EQ(ts::checkWithQpdf(filled), QString());
    const QList<FormFieldInfo> fields = PdfService::describeFormFields(filled);
    EXPECT_EQ(find(fields, QStringLiteral("first_name")).value, QStringLiteral("Bob"));
    EXPECT_EQ(find(fields, QStringLiteral("__field_4")).value, QStringLiteral("Zed"));
    // The read-only field keeps its original value even though a new one was supplied.
    EXPECT_EQ(find(fields, QStringLiteral("locked")).value, QStringLiteral("fixed"));
    EXPECT_EQ(find(fields, QStringLiteral("address.line-2")).value, QStringLiteral("Flat 3"));
    // The text value given for the checkbox has no effect; only the checkbox map sets it, here to
    // true.
    EXPECT_EQ(find(fields, QStringLiteral("agree")).value, QStringLiteral("true"));
    EXPECT_EQ(find(fields, QStringLiteral("favouriteColour")).value, QStringLiteral("Red"));
    // Only the checkbox map is given, and unchecking must work on a document that was filled
    // before.
    const QByteArray unchecked = PdfService::fillForm(filled, {}, {{QStringLiteral("agree"), false}}, {}, false);
    EXPECT_EQ(find(PdfService::describeFormFields(unchecked), QStringLiteral("agree")).value, QStringLiteral("false"));
}

TEST(PdfServiceForms, FlattenDrawsValuesIntoThePage) {
    const QByteArray flat = PdfService::fillForm(sampleForm(), {{QStringLiteral("first_name"), QStringLiteral("Bob")}},
                                                 {{QStringLiteral("agree"), true}}, {}, true);
    EXPECT_EQ(ts::checkWithQpdf(flat), QString());
    // After flattening, no fields remain and the page has no annotations left.
    EXPECT_TRUE(PdfService::describeFormFields(flat).isEmpty());
    EXPECT_EQ(PdfService::inspect(flat).annotationCount, 0);
    const QString text = PdfService::extractText(flat);
    EXPECT_TRUE(text.contains(QStringLiteral("Bob"))) << text.toStdString();
    // The page's existing text is kept alongside the drawn value.
    EXPECT_TRUE(text.contains(QStringLiteral("Form")));
}

TEST(PdfServiceForms, CorpusFormsFillAndFlatten) {
    // The macro and the suffix join into one string literal at compile time.
    const QString corpus = QStringLiteral(VELLUMOR_CORPUS_DIR "/forms");
    if (!QFileInfo::exists(corpus)) GTEST_SKIP() << "no corpus";
    // Lists only PDFs directly in the forms directory, without descending into subdirectories.
    for (const QFileInfo& file : QDir(corpus).entryInfoList({QStringLiteral("*.pdf")})) {
        SCOPED_TRACE(file.fileName().toStdString());
        QFile f(file.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const QList<FormFieldInfo> fields = PdfService::describeFormFields(bytes);
        QMap<QString, QString> texts, combos;
        QMap<QString, bool> checks;
        for (const FormFieldInfo& field : fields) {
            if (field.kind == QStringLiteral("text")) texts.insert(field.name, QStringLiteral("Filled 42"));
            // Each checkbox is set to the opposite of its current value, so the change can be seen
            // afterwards.
            if (field.kind == QStringLiteral("checkbox")) checks.insert(field.name, field.value != QStringLiteral("true"));
            // Combos get their last option; a combo with no options is left unset.
            if (field.kind == QStringLiteral("combo") && !field.options.isEmpty())
                combos.insert(field.name, field.options.last());
        }
        const QByteArray filled = PdfService::fillForm(bytes, texts, checks, combos, false);
        EXPECT_EQ(ts::checkWithQpdf(filled), QString());
        for (const FormFieldInfo& field : PdfService::describeFormFields(filled)) {
            // Read-only fields are skipped, since filling leaves their values unchanged.
            if (field.readOnly) continue;
            if (field.kind == QStringLiteral("text")) EXPECT_EQ(field.value, QStringLiteral("Filled 42"));
            // Only checkboxes that were given a state are compared.
            if (field.kind == QStringLiteral("checkbox") && checks.contains(field.name))
                EXPECT_EQ(field.value == QStringLiteral("true"), checks.value(field.name)) << field.name.toStdString();
            if (field.kind == QStringLiteral("combo") && combos.contains(field.name))
                EXPECT_EQ(field.value, combos.value(field.name));
        }
        // Flattening starts again from the original bytes, not from the filled copy.
        const QByteArray flat = PdfService::fillForm(bytes, texts, checks, combos, true);
        EXPECT_EQ(ts::checkWithQpdf(flat), QString());
        EXPECT_TRUE(PdfService::describeFormFields(flat).isEmpty());
    }
}
