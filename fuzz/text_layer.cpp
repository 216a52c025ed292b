// The text layer: the whole document's text, and where a word of page 1 lies.
#include <QRegularExpression>

#include "fuzz_support.h"
#include "services/pdf_service.h"

using vellumor::PdfService;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::ensureApplication();
    const QByteArray bytes = fuzz_support::bytesOf(data, size);
    fuzz_support::refusalsAllowed([&] {
        const QString text = PdfService::extractText(bytes);
        const QString word = text.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0, QString::SectionSkipEmpty);
        if (!word.isEmpty()) PdfService::selectionRects(bytes, 0, word);
    });
    return 0;
}
