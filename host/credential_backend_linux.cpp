// The freedesktop Secret Service (GNOME Keyring, KWallet) through libsecret.
// Each account is one item of the schema "vellumor.Credential" whose only
// attribute, "target", holds "Vellumor/{account}"; items go to the default
// collection, which persists like the Credential Manager's local-machine
// credentials. Secrets travel as bytes, so any UTF-8 (a NUL included) round
// trips exactly.
//
// Every call may block on the session bus or on an unlock prompt; the channel
// runs them on a worker thread, and `cancel` ends the one in flight.
#include <gio/gio.h>
#include <libsecret/secret.h>

#include <mutex>
#include <string>

#include "host/credential_backend.h"

namespace host {
namespace {

constexpr std::size_t kMaximumSecretBytes = 2560;  // the Credential Manager's limit for one blob, kept alike

const char* const kUnavailable = "No system keyring is running. Start GNOME Keyring or KWallet, then try again.";
const char* const kLocked = "The system keyring is locked. Unlock it, then try again.";
const char* const kTooLong = "The system keyring refused to store it (longer than 2,560 bytes).";

const SecretSchema* credentialSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};  // zeroed: the attribute list ends with an empty entry
        s.name = "vellumor.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"target", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

std::string targetName(const std::string& account) { return "Vellumor/" + account; }

// Owns what the GLib calls hand back, so every path releases it.
struct ErrorSlot {
    GError* error = nullptr;
    ~ErrorSlot() { g_clear_error(&error); }
    GError** operator&() { return &error; }
    std::string message() const { return error && error->message ? error->message : "unknown error"; }
    bool cancelled() const { return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }
    bool locked() const { return error && g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED); }
};

struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

class LinuxCredentialBackend final : public CredentialBackend {
public:
    ~LinuxCredentialBackend() override = default;

    CredentialRead read(const std::string& account) override {
        Call call(*this);
        ErrorSlot error;
        ItemList found;
        if (!search(account, call.cancellable, found, &error)) {
            if (auto refusal = refusalFor(error, call.cancellable)) return {std::nullopt, refusal};
            return {};
        }
        if (!found.items) return {};
        for (GList* node = found.items; node; node = node->next) {
            SecretValue* value = secret_item_get_secret(SECRET_ITEM(node->data));
            if (!value) continue;
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            std::string secret(bytes, length);
            secret_value_unref(value);
            return {std::move(secret), std::nullopt};
        }
        // Items exist, but none gave its secret after the unlock attempt.
        return {std::nullopt, CredentialError{"locked", kLocked}};
    }

    std::optional<CredentialError> write(const std::string& account, const std::string& secret,
                                         const std::string& label) override {
        if (secret.size() > kMaximumSecretBytes) return CredentialError{"write_failed", kTooLong};
        Call call(*this);
        const std::string target = targetName(account);
        SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        ErrorSlot error;
        const gboolean stored = secret_password_store_binary_sync(
            credentialSchema(), SECRET_COLLECTION_DEFAULT, label.empty() ? target.c_str() : label.c_str(), value,
            call.cancellable, &error, "target", target.c_str(), nullptr);
        secret_value_unref(value);
        if (stored) return std::nullopt;
        if (auto refusal = refusalFor(error, call.cancellable)) return CredentialError{"write_failed", refusal->message};
        if (!error.error)  // no error, no item: the unlock prompt was dismissed
            return CredentialError{"write_failed", kLocked};
        return CredentialError{"write_failed", "The system keyring refused to store it (" + error.message() + ")."};
    }

    std::optional<CredentialError> remove(const std::string& account) override {
        Call call(*this);
        ErrorSlot error;
        ItemList found;
        if (!search(account, call.cancellable, found, &error)) return refusalFor(error, call.cancellable);
        // An item whose secret stayed out of reach is still locked: deleting
        // around it would report a removal that did not happen.
        for (GList* node = found.items; node; node = node->next) {
            SecretValue* value = secret_item_get_secret(SECRET_ITEM(node->data));
            if (!value) return CredentialError{"locked", kLocked};
            secret_value_unref(value);
        }
        for (GList* node = found.items; node; node = node->next) {
            ErrorSlot ignored;
            (void)secret_item_delete_sync(SECRET_ITEM(node->data), call.cancellable, &ignored);
        }
        return std::nullopt;
    }

    bool available() override {
        Call call(*this);
        return serviceAnswers(call.cancellable);
    }

    bool blocks() const override { return true; }

    void cancel() override {
        std::lock_guard lock(_mutex);
        _cancelled = true;
        if (_current) g_cancellable_cancel(_current);
    }

private:
    // One call in flight: its cancellable, cancelled at once when the backend
    // already is.
    struct Call {
        explicit Call(LinuxCredentialBackend& backend) : backend(backend), cancellable(g_cancellable_new()) {
            std::lock_guard lock(backend._mutex);
            if (backend._cancelled) g_cancellable_cancel(cancellable);
            backend._current = cancellable;
        }
        ~Call() {
            {
                std::lock_guard lock(backend._mutex);
                backend._current = nullptr;
            }
            g_object_unref(cancellable);
        }
        LinuxCredentialBackend& backend;
        GCancellable* cancellable;
    };

    // Every item stored under the account in any collection, unlocked where
    // the user allows it, with their secrets loaded.
    static bool search(const std::string& account, GCancellable* cancellable, ItemList& found, GError** error) {
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, error);
        if (!service) return false;
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        const std::string target = targetName(account);
        g_hash_table_insert(attributes, const_cast<char*>("target"), const_cast<char*>(target.c_str()));
        const auto flags =
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
        ErrorSlot failure;
        found.items = secret_service_search_sync(service, credentialSchema(), attributes, flags, cancellable, &failure);
        g_hash_table_unref(attributes);
        g_object_unref(service);
        if (failure.error) {
            g_propagate_error(error, failure.error);
            failure.error = nullptr;
            return false;
        }
        return true;
    }

    // The refusal a failed call reports: no Secret Service, or a locked
    // keyring; nothing for any other library error.
    static std::optional<CredentialError> refusalFor(const ErrorSlot& error, GCancellable* cancellable) {
        if (error.cancelled()) return std::nullopt;
        if (!serviceAnswers(cancellable)) return CredentialError{"unavailable", kUnavailable};
        if (error.locked()) return CredentialError{"locked", kLocked};
        return std::nullopt;
    }

    // True when a Secret Service answers on the session bus. Reading one
    // property of the service neither unlocks nor prompts.
    static bool serviceAnswers(GCancellable* cancellable) {
        ErrorSlot error;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
        if (!bus) return false;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, 10000, cancellable, &error);
        g_object_unref(bus);
        if (!reply) return false;
        g_variant_unref(reply);
        return true;
    }

    std::mutex _mutex;
    GCancellable* _current = nullptr;
    bool _cancelled = false;
};

}  // namespace

std::unique_ptr<CredentialBackend> makeSystemCredentialBackend() {
    return std::make_unique<LinuxCredentialBackend>();
}

}  // namespace host
