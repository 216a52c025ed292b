#pragma once
// PdfWorker: the editor's way to run a PdfService operation without blocking
// the user-interface thread. Every call starts its own background task with
// its inputs copied in; the result is copied back and a failure reaches the
// caller with its message text unchanged.
//
// Page order and merging (merge, rebuildPages, movePage) run in the PDF
// library like every other operation: page objects are moved, so annotations,
// form fields, links and bookmarks survive, at any page count.
#include <QByteArray>
#include <QCoroFuture>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

#include "services/pdf_service.h"
#include "services/user_error.h"

namespace vellumor {

namespace worker_detail {

// A task's result or its failure, carried back as a value (an exception never
// crosses the QFuture itself).
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;

    T take() {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <typename Task>
auto capture(const Task& task) -> Outcome<std::invoke_result_t<const Task&>> {
    Outcome<std::invoke_result_t<const Task&>> outcome;
    try {
        outcome.value = task();
    } catch (const UserError&) {
        outcome.error = std::current_exception();
    } catch (const std::exception& error) {
        // Keep the message text of anything the libraries let through.
        outcome.error = std::make_exception_ptr(UserError(QString::fromUtf8(error.what())));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

bool backgroundAvailable();

}  // namespace worker_detail

class PdfWorker {
public:
    // Runs task in a new background task and returns its result (or failure).
    // When no background task can be started, it runs on the calling thread.
    template <typename Task>
    static QCoro::Task<std::invoke_result_t<const Task&>> _run(Task task) {
        if (!worker_detail::backgroundAvailable()) co_return worker_detail::capture(task).take();
        auto future = QtConcurrent::run([task = std::move(task)]() { return worker_detail::capture(task); });
        auto outcome = co_await future;
        co_return outcome.take();
    }

    // --- The PdfService operations, one background task each ------------------
    static QCoro::Task<DocumentInfo> inspect(QByteArray bytes);
    static QCoro::Task<bool> isPasswordProtected(QByteArray bytes);
    static QCoro::Task<QString> extractText(QByteArray bytes);
    static QCoro::Task<QList<FormFieldInfo>> describeFormFields(QByteArray bytes);
    static QCoro::Task<QByteArray> fillForm(QByteArray bytes, QMap<QString, QString> textValues,
                                            QMap<QString, bool> checkValues, QMap<QString, QString> comboValues,
                                            bool flatten);
    static QCoro::Task<QByteArray> protectWithPassword(QByteArray bytes, QString password, bool allowCopying,
                                                       bool allowPrinting);
    static QCoro::Task<QByteArray> compress(QByteArray bytes);
    static QCoro::Task<QByteArray> addWatermark(QByteArray bytes, QString text, int opacity);
    static QCoro::Task<QByteArray> rotatePage(QByteArray bytes, int pageIndex);
    static QCoro::Task<QByteArray> rotatePages(QByteArray bytes, QList<int> pageIndices, bool clockwise);
    static QCoro::Task<QByteArray> rotateAllPages(QByteArray bytes);
    static QCoro::Task<QByteArray> deletePages(QByteArray bytes, QList<int> pageIndices);
    static QCoro::Task<QByteArray> extractPages(QByteArray bytes, QList<int> pageIndices);
    static QCoro::Task<QByteArray> insertBlankPage(QByteArray bytes, int afterIndex);

    // --- Page structure ----------------------------------------------------------
    // The pages of every document after those of the first.
    static QCoro::Task<QByteArray> merge(QList<QByteArray> documents);
    // Page i of the result is old page order[i]; entries may repeat or be left out.
    static QCoro::Task<QByteArray> rebuildPages(QByteArray bytes, QList<int> order);
    // Moves page `from` so that it ends at position `to` (both 0-based).
    static QCoro::Task<QByteArray> movePage(QByteArray bytes, int from, int to, int pageCount);

    // Tests simulate a platform that cannot start background tasks.
    static void setBackgroundAvailableForTesting(bool available);
};

}  // namespace vellumor
