#pragma once
// The page-range syntax users type: "1-3, 7, 12-" (items separated by "," or
// ";"; "12-" runs to the last page, "-5" from the first, "-" is every page).
#include <QList>
#include <QString>

namespace vellumor {

// The 0-based indices the text selects in a document of pageCount pages,
// ascending and without duplicates. Items that select nothing (words, 0,
// numbers beyond the document, a range whose start is after its end) are
// ignored without a message.
QList<int> parsePageRange(const QString& text, int pageCount);

}  // namespace vellumor
