#pragma once
// A credential store in memory for the channel's tests: it records every call
// it receives and, when asked to, holds each call until released.
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "host/credential_backend.h"

namespace testing_support {

class FakeCredentialBackend : public host::CredentialBackend {
public:
    explicit FakeCredentialBackend(bool blocking = false) : _blocking(blocking) {}

    host::CredentialRead read(const std::string& account) override {
        enter("read " + account);
        if (readError) return {std::nullopt, readError};
        std::lock_guard lock(_mutex);
        const auto it = _secrets.find(account);
        if (it == _secrets.end()) return {};
        return {it->second, std::nullopt};
    }
    std::optional<host::CredentialError> write(const std::string& account, const std::string& secret,
                                               const std::string& label) override {
        enter("write " + account + " [" + label + "]");
        if (writeError) return writeError;
        std::lock_guard lock(_mutex);
        _secrets[account] = secret;
        return std::nullopt;
    }
    std::optional<host::CredentialError> remove(const std::string& account) override {
        enter("delete " + account);
        if (removeError) return removeError;
        std::lock_guard lock(_mutex);
        _secrets.erase(account);
        return std::nullopt;
    }
    bool available() override {
        enter("available");
        return isAvailable;
    }
    bool blocks() const override { return _blocking; }
    void cancel() override {
        *cancelled = true;
        gate.release(1000);  // whatever waits goes on
    }

    QStringList calls() const {
        std::lock_guard lock(_mutex);
        return _calls;
    }
    std::string stored(const std::string& account) const {
        std::lock_guard lock(_mutex);
        const auto it = _secrets.find(account);
        return it == _secrets.end() ? std::string("(none)") : it->second;
    }

    std::optional<host::CredentialError> readError, writeError, removeError;
    bool isAvailable = true;
    // With `holdCalls`, every call waits for one release of `gate`.
    std::atomic<bool> holdCalls{false};
    QSemaphore gate;
    // Shared, so a test can read it after the channel released the store.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> waiting{0};

private:
    void enter(const std::string& call) {
        {
            std::lock_guard lock(_mutex);
            _calls << QString::fromStdString(call);
        }
        if (holdCalls) {
            ++waiting;
            gate.acquire();
            --waiting;
        }
    }

    bool _blocking;
    mutable std::mutex _mutex;
    QStringList _calls;
    std::map<std::string, std::string> _secrets;
};

}  // namespace testing_support
