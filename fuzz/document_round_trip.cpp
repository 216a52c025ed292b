// Load, inspect, turn one page, delete one page, save, and load the result
// again: what every edit of an opened document goes through.
#include "fuzz_support.h"
#include "services/pdf_service.h"

using vellumor::PdfService;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::ensureApplication();
    const QByteArray bytes = fuzz_support::bytesOf(data, size);
    fuzz_support::refusalsAllowed([&] {
        const vellumor::DocumentInfo info = PdfService::inspect(bytes);
        if (info.pageCount < 1) return;
        QByteArray changed = PdfService::rotatePage(bytes, 0);
        if (info.pageCount > 1) changed = PdfService::deletePages(changed, {info.pageCount - 1});
        const vellumor::DocumentInfo again = PdfService::inspect(changed);
        if (again.pageCount != std::max(1, info.pageCount - 1)) __builtin_trap();  // an edit lost or made pages
    });
    return 0;
}
