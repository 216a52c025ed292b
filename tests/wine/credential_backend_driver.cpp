// Drives the Credential Manager backend inside Wine: every check prints one
// line, failures start with "FAIL", and the exit code is the failure count.
// Built with the MinGW cross compiler by run_credential_backend_test.sh.
#include <windows.h>
#include <wincred.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/credential_backend.h"

namespace {

// Printed at the end and used as the exit code.
int failures = 0;

void check(bool ok, const char* what) {
    // The padding in "ok  " keeps passing and failing lines aligned.
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

// The record as the system keeps it, or nullptr; release with CredFree.
PCREDENTIALW recordOf(const std::wstring& target) {
    PCREDENTIALW record = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &record)) return nullptr;
    return record;
}

}  // namespace

int main() {
    auto backend = host::makeSystemCredentialBackend();
    check(backend->available(), "the store answers as available");
    check(!backend->blocks(), "calls are answered on the caller's thread");

    // An account with a character outside the BMP (a surrogate pair in UTF-16).
    const std::string account = "Wine Test/k\xC3\xA4y \xF0\x9F\x94\x91";           // "käy 🔑"
    const std::wstring expectedTarget = L"Vellumor/Wine Test/k\u00E4y \U0001F511";  // written independently
    const std::string secret = "p\xC3\xA4ssw\xC3\xB6rd \xE5\xAF\x86\xE7\xA0\x81 \xF0\x9F\x94\x91";
    // Clears anything left by an earlier run; the result is ignored.
    backend->remove(account);

    check(host::CredentialTargetName(account) == expectedTarget, "the target is Vellumor/ and the account in UTF-16");
    check(host::Utf8ToWide("").empty(), "empty UTF-8 converts to an empty string");

    // write returns a false value on success, so checks negate it.
    check(!backend->write(account, secret, ""), "a non-ASCII secret is stored");
    const host::CredentialRead read = backend->read(account);
    check(read.secret && *read.secret == secret && !read.error, "the non-ASCII secret reads back byte for byte");

    if (PCREDENTIALW record = recordOf(expectedTarget)) {
        check(std::wcscmp(record->TargetName, expectedTarget.c_str()) == 0, "record: TargetName");
        // Comparing with both the named constant and the raw number also pins the constant's
        // value.
        check(record->Type == CRED_TYPE_GENERIC && record->Type == 1, "record: Type 1 (generic)");
        check(record->Persist == CRED_PERSIST_LOCAL_MACHINE && record->Persist == 2, "record: Persist 2 (local machine)");
        check(record->Comment == nullptr || record->Comment[0] == L'\0', "record: no comment without a label");
        // Compares with the UTF-8 byte count, so a stored terminating zero would make the sizes
        // differ.
        check(record->CredentialBlobSize == secret.size(), "record: blob size is the UTF-8 length, no terminating zero");
        check(record->UserName == nullptr || record->UserName[0] == L'\0', "record: no user name");
        check(record->AttributeCount == 0, "record: no attributes");
        CredFree(record);
    } else {
        check(false, "record: CredReadW finds the credential by its UTF-16 target");
    }

    // A second write replaces the secret and sets the comment from the label.
    const std::string label = "Vellumor Anthropic (Claude) API key \xE2\x9C\x93";
    check(!backend->write(account, "second", label), "an overwrite is stored");
    const host::CredentialRead second = backend->read(account);
    check(second.secret && *second.secret == "second", "the overwrite replaces the secret");
    if (PCREDENTIALW record = recordOf(expectedTarget)) {
        check(record->Comment && std::wstring(record->Comment) == L"Vellumor Anthropic (Claude) API key \u2713",
              "record: the label is the comment in UTF-16");
        CredFree(record);
    } else {
        check(false, "record: readable after the overwrite");
    }

    // The explicit length of 12 keeps the NUL and "after"; constructing from the literal alone
    // would stop at the NUL.
    const std::string withNul("before\0after", 12);
    check(!backend->write(account, withNul, ""), "a secret with an embedded NUL is stored");
    const host::CredentialRead nul = backend->read(account);
    check(nul.secret && *nul.secret == withNul, "the embedded NUL and what follows it read back");

    check(!backend->write(account, "", ""), "an empty secret is stored");
    const host::CredentialRead empty = backend->read(account);
    // An engaged but empty optional tells an empty secret apart from a missing one.
    check(empty.secret && empty.secret->empty(), "an empty secret reads back as an empty string, not as nothing");

    check(!backend->remove(account), "delete succeeds");
    check(!backend->read(account).secret, "after delete nothing is read");

    const std::string never = "Wine Test/never written";
    // Made sure to be absent first; the result is ignored.
    backend->remove(never);
    const host::CredentialRead missing = backend->read(never);
    check(!missing.secret && !missing.error, "a name never written reads as nothing, without an error");
    // Removing something that does not exist reports no error.
    check(!backend->remove(never), "deleting a name never written succeeds");

    // 4294967295 is the largest 32-bit unsigned value, which a signed format would print as -1.
    check(host::CredentialWriteFailedMessage(4294967295UL) ==
              "Credential Manager refused to store it (error 4294967295)",
          "the refusal names the error as an unsigned decimal");

    std::printf("%d failure(s)\n", failures);
    // Zero only when every check passed.
    return failures;
}
