// Page commands: rotate, rotate-all, delete, extract, insert-blank, reorder, merge.
#include "cli.h"
#include "services/pdf_worker.h"

namespace vellumor::cli {

namespace {

// (Every lambda is named before it is awaited: g++ 12 destroys one written
// inside a co_await expression twice.)
using Operation = std::function<QCoro::Task<QByteArray>(QByteArray bytes, int pageCount)>;

// Reads IN, hands its bytes and page count to the change, writes OUT.
QCoro::Task<> change(const Arguments& arguments, Operation operation) {
    // The page count is read first so that an open-ended list such as "12-" can be resolved
    // against the document before the operation runs.
    const QByteArray bytes = readInput(arguments.positional.at(0));
    const int pageCount = (co_await PdfWorker::inspect(bytes)).pageCount;
    const QByteArray result = co_await operation(bytes, pageCount);
    writeOutput(arguments.positional.at(1), result);
}

QCoro::Task<> rotate(const Arguments& arguments) {
    const QString list = requireValue(arguments, QStringLiteral("pages"), QStringLiteral("rotate"));
    const bool clockwise = !arguments.flag(QStringLiteral("ccw"));
    // The lambda copies the list and the direction, and it parses the list only when change calls
    // it with the real page count.
    Operation operation = [list, clockwise](QByteArray bytes, int pageCount) {
        return PdfWorker::rotatePages(bytes, parsePages(list, pageCount), clockwise);
    };
    co_await change(arguments, operation);
}

QCoro::Task<> rotateAll(const Arguments& arguments) {
    // Needs no page list, so it skips change and the inspect step.
    writeOutput(arguments.positional.at(1), co_await PdfWorker::rotateAllPages(readInput(arguments.positional.at(0))));
}

QCoro::Task<> remove(const Arguments& arguments) {
    const QString list = requireValue(arguments, QStringLiteral("pages"), QStringLiteral("delete"));
    Operation operation = [list](QByteArray bytes, int pageCount) {
        const QList<int> pages = parsePages(list, pageCount);
        // Only delete rejects an empty selection. rotate and extract pass whatever parsePages
        // returns.
        if (pages.isEmpty()) throw UserError(QStringLiteral("Select at least one page to delete."));
        return PdfWorker::deletePages(bytes, pages);
    };
    co_await change(arguments, operation);
}

QCoro::Task<> extract(const Arguments& arguments) {
    const QString list = requireValue(arguments, QStringLiteral("pages"), QStringLiteral("extract"));
    Operation operation = [list](QByteArray bytes, int pageCount) {
        return PdfWorker::extractPages(bytes, parsePages(list, pageCount));
    };
    co_await change(arguments, operation);
}

QCoro::Task<> insertBlank(const Arguments& arguments) {
    // --after is 1-based and is sent on as 0-based: "--after 3" gives 2. No range check is done
    // here.
    const int after = parseNumber(requireValue(arguments, QStringLiteral("after"), QStringLiteral("insert-blank")),
                                  QStringLiteral("after"));
    writeOutput(arguments.positional.at(1),
                co_await PdfWorker::insertBlankPage(readInput(arguments.positional.at(0)), after - 1));
}

// "3,1,1,2" (ranges such as "4-6" expand in place) as 0-based old indices, in order.
QList<int> parseOrder(const QString& text) {
    // "3,1,4-6" gives [2, 0, 3, 4, 5]. The second section takes everything after the first dash,
    // so "4-6-8" fails the number check. Empty items, 0, reversed ranges such as "6-4", and spans
    // over 100000 pages are rejected. Indices are not checked against the page count here.
    QList<int> order;
    for (const QString& raw : text.split(u',')) {
        const QString item = raw.trimmed();
        bool okFrom = false;
        bool okTo = false;
        const int from = item.section(u'-', 0, 0).trimmed().toInt(&okFrom);
        const int to = item.contains(u'-') ? item.section(u'-', 1).trimmed().toInt(&okTo) : from;
        if (!okFrom || (item.contains(u'-') && !okTo) || from < 1 || to < from || to - from > 100000)
            throw UserError(QStringLiteral("The page order must list page numbers such as 3,1,1,2."));
        for (int page = from; page <= to; ++page) order << page - 1;
    }
    return order;
}

QCoro::Task<> reorder(const Arguments& arguments) {
    const QList<int> order = parseOrder(requireValue(arguments, QStringLiteral("order"), QStringLiteral("reorder")));
    const QByteArray result = co_await PdfWorker::rebuildPages(readInput(arguments.positional.at(0)), order);
    writeOutput(arguments.positional.at(1), result);
}

QCoro::Task<> merge(const Arguments& arguments) {
    QList<QByteArray> documents;
    // Position 0 is OUT and the rest are inputs. The minimum of three positionals guarantees at
    // least two inputs. Every input is read before merging, so an unreadable one fails before any
    // work is done.
    for (const QString& path : arguments.positional.mid(1)) documents << readInput(path);
    const QByteArray result = co_await PdfWorker::merge(documents);
    writeOutput(arguments.positional.at(0), result);
}

}  // namespace

QList<Command> pageCommands() {
    return {
        {"rotate", "IN OUT --pages LIST [--ccw]", "turn the listed pages a quarter clockwise (--ccw: counter-clockwise)",
         2, 2, {"pages"}, {"ccw"}, rotate},
        {"rotate-all", "IN OUT", "turn every page a quarter clockwise", 2, 2, {}, {}, rotateAll},
        {"delete", "IN OUT --pages LIST", "remove the listed pages", 2, 2, {"pages"}, {}, remove},
        {"extract", "IN OUT --pages LIST", "keep only the listed pages", 2, 2, {"pages"}, {}, extract},
        {"insert-blank", "IN OUT --after N", "insert a blank page of page N's size after page N", 2, 2, {"after"}, {},
         insertBlank},
        {"reorder", "IN OUT --order 3,1,1,2", "rebuild the document with its pages in the given order (repeats allowed)",
         2, 2, {"order"}, {}, reorder},
        {"merge", "OUT IN1 IN2 ...", "join documents into one", 3, -1, {}, {}, merge},
    };
}

}  // namespace vellumor::cli
