#pragma once
// Runs a coroutine to completion in a test, spinning the event loop meanwhile,
// and rethrows what it threw. (QCoro::waitFor loses exceptions and never
// returns when the task throws.)
#include <QEventLoop>
#include <QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>

#include "services/user_error.h"

namespace testing_support {

template <typename T>
T await(QCoro::Task<T>&& task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// The message of the UserError the task fails with, or "(no failure)".
template <typename T>
QString failureOf(QCoro::Task<T>&& task) {
    try {
        await(std::move(task));
    } catch (const vellumor::UserError& error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

}  // namespace testing_support
