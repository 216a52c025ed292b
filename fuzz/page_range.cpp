// The page-range syntax users type, against documents of every size.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "services/page_range.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Page counts are those of real documents: none to the 100,000 the editor
    // opens at most (a count in the billions only measures std::set).
    quint32 raw = 0;
    std::memcpy(&raw, data, sizeof raw);
    const int pageCount = int(raw % 100'001);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 4, qsizetype(size - 4));
    const QList<int> pages = vellumor::parsePageRange(text, pageCount);
    // Whatever was typed: ascending, unique, within the document.
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (pages[i] < 0 || pages[i] >= pageCount) __builtin_trap();
        if (i > 0 && pages[i] <= pages[i - 1]) __builtin_trap();
    }
    return 0;
}
