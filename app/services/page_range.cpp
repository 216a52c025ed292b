/*
 * Turns the page list a user types into ascending, duplicate-free 0-based page indices. Each item
 * is either one number or a range whose ends may be left open. Pages are gathered 1-based in a
 * set, which sorts them and removes repeats, and are shifted down by one at the end.
 */
#include "services/page_range.h"

#include <QRegularExpression>
#include <algorithm>
#include <set>

namespace vellumor {

QList<int> parsePageRange(const QString& text, int pageCount) {
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    // Both digit groups may be empty, so "-", "-5" and "12-" all match.
    static const QRegularExpression range(QStringLiteral("^(\\d*)\\s*-\\s*(\\d*)$"));
    std::set<int> pages;  // 1-based
    for (const QString& raw : text.split(separators)) {
        const QString item = raw.trimmed();
        if (item.isEmpty()) continue;
        if (const auto match = range.match(item); match.hasMatch()) {
            bool ok = false;
            // An empty group fails to convert and so means the first page. Digits too large for
            // qint64 also fail and are treated as open in the same way.
            qint64 start = match.captured(1).toLongLong(&ok);
            if (!ok) start = 1;
            qint64 end = match.captured(2).toLongLong(&ok);
            if (!ok) end = pageCount;
            // Clamp first, so "3-99999" never walks past the document.
            for (qint64 j = std::max<qint64>(start, 1); j <= std::min<qint64>(end, pageCount); ++j) pages.insert(int(j));
            continue;
        }
        bool ok = false;
        const qint64 value = item.toLongLong(&ok);
        // Items that are not numbers, as well as numbers outside 1..pageCount, add nothing.
        if (ok && value >= 1 && value <= pageCount) pages.insert(int(value));
    }
    QList<int> indices;
    indices.reserve(qsizetype(pages.size()));
    for (int page : pages) indices << page - 1;
    return indices;
}

}  // namespace vellumor
