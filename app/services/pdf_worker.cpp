/*
 * Wraps each PdfService operation in a coroutine that hands it to _run, which runs it on a
 * QtConcurrent thread or, when backgroundAvailable() says no, on the calling thread. Each wrapper
 * captures its arguments by value in a lambda, so the task holds its own copies however long it
 * runs. One atomic switch, read from every calling thread and changed through
 * setBackgroundAvailableForTesting, decides which path _run takes. movePage turns a single move
 * into a full page order and goes through rebuildPages to reorderPages.
 */
#include "services/pdf_worker.h"

#include <atomic>

namespace vellumor {

namespace {
// Atomic because it is read from whichever thread calls _run. It starts true, so background tasks
// are used by default.
std::atomic<bool> backgroundSwitch{true};
}  // namespace

bool worker_detail::backgroundAvailable() {
#if QT_CONFIG(thread)
    return backgroundSwitch.load();
#else
    return false;  // a build without threads runs every task on the calling thread
#endif
}

// The change is process-wide and holds for every later _run call until it is set again.
void PdfWorker::setBackgroundAvailableForTesting(bool available) { backgroundSwitch.store(available); }

// Every task below is named before it is awaited: g++ 12 destroys a lambda
// written inside a co_await expression twice.

QCoro::Task<DocumentInfo> PdfWorker::inspect(QByteArray bytes) {
    auto task = [bytes] { return PdfService::inspect(bytes); };
    co_return co_await _run(std::move(task));
}

QCoro::Task<bool> PdfWorker::isPasswordProtected(QByteArray bytes) {
    auto task = [bytes] { return PdfService::isPasswordProtected(bytes); };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QString> PdfWorker::extractText(QByteArray bytes) {
    auto task = [bytes] { return PdfService::extractText(bytes); };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QList<FormFieldInfo>> PdfWorker::describeFormFields(QByteArray bytes) {
    auto task = [bytes] { return PdfService::describeFormFields(bytes); };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::fillForm(QByteArray bytes, QMap<QString, QString> textValues,
                                            QMap<QString, bool> checkValues, QMap<QString, QString> comboValues,
                                            bool flatten) {
    // The three maps and the flag are copied into the lambda, so the task does not depend on the
    // coroutine's parameters once it runs elsewhere.
    auto task = [bytes, textValues, checkValues, comboValues, flatten] {
        return PdfService::fillForm(bytes, textValues, checkValues, comboValues, flatten);
    };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::protectWithPassword(QByteArray bytes, QString password, bool allowCopying,
                                                       bool allowPrinting) {
    auto task = [bytes, password, allowCopying, allowPrinting] {
        return PdfService::protectWithPassword(bytes, password, allowCopying, allowPrinting);
    };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::compress(QByteArray bytes) {
    auto task = [bytes] { return PdfService::compress(bytes); };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::addWatermark(QByteArray bytes, QString text, int opacity) {
    auto task = [bytes, text, opacity] { return PdfService::addWatermark(bytes, text, opacity); };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::rotatePage(QByteArray bytes, int pageIndex) {
    auto task = [bytes, pageIndex] { return PdfService::rotatePage(bytes, pageIndex); };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::rotatePages(QByteArray bytes, QList<int> pageIndices, bool clockwise) {
    auto task = 
        [bytes, pageIndices, clockwise] { return PdfService::rotatePages(bytes, pageIndices, clockwise); };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::rotateAllPages(QByteArray bytes) {
    auto task = [bytes] { return PdfService::rotateAllPages(bytes); };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::deletePages(QByteArray bytes, QList<int> pageIndices) {
    auto task = [bytes, pageIndices] { return PdfService::deletePages(bytes, pageIndices); };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::extractPages(QByteArray bytes, QList<int> pageIndices) {
    auto task = [bytes, pageIndices] { return PdfService::extractPages(bytes, pageIndices); };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::insertBlankPage(QByteArray bytes, int afterIndex) {
    auto task = [bytes, afterIndex] { return PdfService::insertBlankPage(bytes, afterIndex); };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::merge(QList<QByteArray> documents) {
    auto task = [documents] { return PdfService::mergeBytes(documents); };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::rebuildPages(QByteArray bytes, QList<int> order) {
    // Checked before any task is started, so an empty order fails without loading the document.
    if (order.isEmpty()) throw UserError(QStringLiteral("A document must keep at least one page."));
    auto task = [bytes, order] { return PdfService::reorderPages(bytes, order); };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::movePage(QByteArray bytes, int from, int to, int pageCount) {
    // The bounds come from the caller's pageCount, not from the document. The message numbers
    // pages from 1.
    if (from < 0 || from >= pageCount || to < 0 || to >= pageCount)
        throw UserError(QStringLiteral("Cannot move page %1 to position %2.").arg(from + 1).arg(to + 1));
    QList<int> order;
    order.reserve(pageCount);
    // With pageCount 4, from 1 and to 3, the list 0 1 2 3 becomes 0 2 3 after the removal and 0 2
    // 3 1 after the insertion, so old page 1 ends at position 3.
    for (int i = 0; i < pageCount; ++i) order << i;
    order.removeAt(from);
    // to may equal the size of the shortened list, and in that case the page is appended.
    order.insert(to, from);
    co_return co_await rebuildPages(bytes, order);
}

}  // namespace vellumor
