// The Windows Credential Manager: one generic credential per account, target
// "Vellumor/{account}", the secret's UTF-8 bytes as its blob. Every call is
// short and answered on the caller's thread.
#include <windows.h>
#include <wincred.h>

#include <string>

#include "host/credential_backend.h"

namespace host {

// Empty input returns early, since a zero-length conversion call reports failure.
std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty()) return {};
    // This first call, with no output buffer, only measures the UTF-16 length. The explicit byte
    // count means embedded NULs are converted and no terminator is counted.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // Any conversion failure yields an empty string rather than an error.
    if (size <= 0) return {};
    std::wstring wide(static_cast<size_t>(size), L'\0');
    const int written =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    if (written <= 0) return {};
    // Trims the string to the count actually written.
    wide.resize(static_cast<size_t>(written));
    return wide;
}

std::wstring CredentialTargetName(const std::string& account) { return L"Vellumor/" + Utf8ToWide(account); }

// std::to_string of an unsigned long gives plain decimal, e.g. 5 gives "...(error 5)".
std::string CredentialWriteFailedMessage(unsigned long error) {
    return "Credential Manager refused to store it (error " + std::to_string(error) + ")";
}

namespace {

class WindowsCredentialBackend final : public CredentialBackend {
public:
    CredentialRead read(const std::string& account) override {
        const std::wstring target = CredentialTargetName(account);
        PCREDENTIALW record = nullptr;
        // Any failure, not found included, returns an empty CredentialRead with neither a secret
        // nor an error.
        if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &record)) return {};
        // Copies the blob by its size, so NUL bytes in the secret survive. The record is released
        // right after.
        std::string secret(reinterpret_cast<const char*>(record->CredentialBlob), record->CredentialBlobSize);
        CredFree(record);
        return {std::move(secret), std::nullopt};
    }

    std::optional<CredentialError> write(const std::string& account, const std::string& secret,
                                         const std::string& label) override {
        std::wstring target = CredentialTargetName(account);
        // An empty label leaves Comment null. The record points into target and comment, so both
        // must outlive the CredWriteW call.
        std::wstring comment = Utf8ToWide(label);
        CREDENTIALW record{};
        record.Flags = 0;
        record.Type = CRED_TYPE_GENERIC;
        record.TargetName = target.data();
        record.Comment = comment.empty() ? nullptr : comment.data();
        // The blob points at the secret's bytes as received, without a terminating zero.
        record.CredentialBlobSize = static_cast<DWORD>(secret.size());
        // The struct field is non-const, so the secret's own buffer is handed to the API through a
        // cast.
        record.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
        // Stored with local-machine persistence.
        record.Persist = CRED_PERSIST_LOCAL_MACHINE;
        record.AttributeCount = 0;
        record.Attributes = nullptr;
        record.TargetAlias = nullptr;
        record.UserName = nullptr;
        // GetLastError is read straight after the failed call, before anything else can change it.
        if (CredWriteW(&record, 0)) return std::nullopt;
        return CredentialError{"write_failed", CredentialWriteFailedMessage(GetLastError())};
    }

    // The delete result is ignored, so success is reported whether or not a credential existed.
    std::optional<CredentialError> remove(const std::string& account) override {
        const std::wstring target = CredentialTargetName(account);
        (void)CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0);
        return std::nullopt;
    }

    bool available() override { return true; }
    // These calls do not block, so callers need no worker thread, and cancel keeps the base
    // class's empty body.
    bool blocks() const override { return false; }
};

}  // namespace

std::unique_ptr<CredentialBackend> makeSystemCredentialBackend() {
    return std::make_unique<WindowsCredentialBackend>();
}

}  // namespace host
