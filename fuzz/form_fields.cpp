// Form fields: read them, fill every text field, flatten.
#include "fuzz_support.h"
#include "services/pdf_service.h"

using vellumor::PdfService;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::ensureApplication();
    const QByteArray bytes = fuzz_support::bytesOf(data, size);
    fuzz_support::refusalsAllowed([&] {
        QMap<QString, QString> texts;
        // Only text fields get a value. The string includes non-ASCII characters, and € is outside
        // Latin-1.
        for (const vellumor::FormFieldInfo& field : PdfService::describeFormFields(bytes))
            if (field.kind == QLatin1String("text")) texts.insert(field.name, QStringLiteral("Filled ü €"));
        const QByteArray filled = PdfService::fillForm(bytes, texts, {}, {}, /*flatten*/ true);
        // The result is discarded: this only checks that the flattened output loads, and only an
        // exception other than UserError, or a crash, counts.
        PdfService::inspect(filled);
    });
    return 0;
}
