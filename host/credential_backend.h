#pragma once
// The system's credential store as the credentials channel sees it: read,
// write and remove one small secret under an account. Accounts, secrets and
// labels are UTF-8 byte strings; a secret may hold any bytes, a NUL included.
//
// This header and its implementations use only the standard library and the
// platform's own API: the Windows backend builds without Qt, and the Linux
// one cannot share a translation unit with Qt (GLib's headers clash with Qt's
// `signals` keyword).
#include <memory>
#include <optional>
#include <string>

namespace host {

// A refusal the caller passes on as a channel error: a code ("write_failed",
// "locked", "unavailable") and one sentence for the user.
struct CredentialError {
    std::string code;
    std::string message;
};

struct CredentialRead {
    std::optional<std::string> secret;     // nothing when nothing could be read
    std::optional<CredentialError> error;  // set when the store refused to answer at all
};

class CredentialBackend {
public:
    virtual ~CredentialBackend() = default;

    virtual CredentialRead read(const std::string& account) = 0;
    // Stores `secret` under `account`, replacing what was there; `label` is
    // what the store shows for it (empty: the store's default).
    virtual std::optional<CredentialError> write(const std::string& account, const std::string& secret,
                                                 const std::string& label) = 0;
    // Removes every credential stored under `account`; nothing stored is fine.
    virtual std::optional<CredentialError> remove(const std::string& account) = 0;
    // Whether a store answers, found out without unlocking anything.
    virtual bool available() = 0;

    // True when a call may wait (on a bus, on an unlock prompt), so callers
    // run it off their UI thread.
    virtual bool blocks() const = 0;
    // Cancels the call in flight and every later one (from any thread): used
    // at exit, so closing never waits on an open prompt.
    virtual void cancel() {}
};

// The store of the platform this program was built for.
std::unique_ptr<CredentialBackend> makeSystemCredentialBackend();

#ifdef _WIN32
// The Credential Manager's side, exposed for its checks.
// UTF-8 to UTF-16; invalid input gets the system's replacement characters.
std::wstring Utf8ToWide(const std::string& text);
// "Vellumor/" followed by the account in UTF-16.
std::wstring CredentialTargetName(const std::string& account);
// "Credential Manager refused to store it (error N)", N unsigned decimal.
std::string CredentialWriteFailedMessage(unsigned long error);
#endif

}  // namespace host
