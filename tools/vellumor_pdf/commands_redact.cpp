// Redaction: words found everywhere in the document, or rectangles given in
// points, painted out on pictures of their pages; the result is written only
// when its own check found nothing left.
#include <QRegularExpression>

#include "cli.h"
#include "services/pdf_worker.h"
#include "services/redaction_service.h"

namespace vellumor::cli {

namespace {

// "PAGE:LEFT,TOP,RIGHT,BOTTOM" with a 1-based page and points from the page's top-left corner.
std::pair<int, PageRect> region(const QString& text) {
    // The pattern is compiled once. It allows spaces around every part and signed decimals: "2:
    // 10,20,300,40.5" matches.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d+)\\s*:\\s*([-+0-9.]+)\\s*,\\s*([-+0-9.]+)\\s*,\\s*([-+0-9.]+)\\s*,\\s*([-+0-9.]+)\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    bool ok = match.hasMatch();
    double values[4] = {};
    for (int i = 0; ok && i < 4; ++i) values[i] = match.captured(i + 2).toDouble(&ok);
    const int page = ok ? match.captured(1).toInt(&ok) : 0;
    // Page 0, a zero-width or zero-height box, or an inverted box is rejected. A valid page 1 is
    // returned as index 0.
    if (!ok || page < 1 || values[2] <= values[0] || values[3] <= values[1])
        throw UserError(QStringLiteral("The option --region needs PAGE:LEFT,TOP,RIGHT,BOTTOM with RIGHT > LEFT and "
                                       "BOTTOM > TOP, in points from the page's top-left corner."));
    return {page - 1, PageRect{values[0], values[1], values[2], values[3]}};
}

QCoro::Task<> redact(const Arguments& arguments) {
    const QStringList texts = arguments.all(QStringLiteral("text"));
    const QStringList regions = arguments.all(QStringLiteral("region"));
    if (texts.isEmpty() && regions.isEmpty())
        throw UserError(QStringLiteral("Give at least one --text or --region to redact."));
    const QByteArray bytes = readInput(arguments.positional.at(0));

    RedactionPlan plan;
    plan.words = texts;
    // Each text is located on its own, so the error can name the one that is missing. Any missing
    // text stops the command before anything is written.
    for (const QString& text : texts) {
        const QStringList one{text};
        auto locating = [bytes, one] { return RedactionService::locate(bytes, one, std::nullopt); };
        const RedactionPlan found = co_await PdfWorker::_run(std::move(locating));
        if (found.rects.isEmpty()) throw UserError(QStringLiteral("“%1” does not occur in the document.").arg(text));
        // Rectangles found for the same page are appended to that page's list, combining all texts
        // and regions.
        for (auto it = found.rects.constBegin(); it != found.rects.constEnd(); ++it) plan.rects[it.key()] += it.value();
    }
    if (!regions.isEmpty()) {
        // The page count is read only when regions are given, and each region's page is checked
        // against it before being added.
        auto counting = [bytes] { return PdfService::inspect(bytes).pageCount; };
        const int pageCount = co_await PdfWorker::_run(std::move(counting));
        for (const QString& given : regions) {
            const auto [page, rect] = region(given);
            PdfService::_checkPageIndex(pageCount, page);
            plan.rects[page] += rect;
        }
    }
    const QByteArray redacted = co_await RedactionService::redact(bytes, plan);
    writeOutput(arguments.positional.at(1), redacted);
    QStringList pages;
    // Prints the redacted pages as 1-based numbers separated by spaces: pages with indices 0 and 4
    // print "1 5".
    for (int page : plan.rects.keys()) pages << QString::number(page + 1);
    printOut(pages.join(u' '));
}

}  // namespace

QList<Command> redactCommands() {
    return {
        {"redact", "IN OUT [--text T]... [--region PAGE:LEFT,TOP,RIGHT,BOTTOM]...",
         "remove every occurrence of a text, or paint rectangles (points from the top-left, as locate prints them), "
         "checked; prints the redacted pages",
         2, 2, {"text", "region"}, {}, redact},
    };
}

}  // namespace vellumor::cli
