/*
 * Times one keyring round trip through libsecret with no Qt in the path: store a secret under the
 * attribute target "Vellumor/{account}", open a Secret Service session, search with unlock and
 * secret loading, compare the first match, then search again and delete every match. All calls
 * share one schema, built once on first use. Any error is cleared and shows up only as a false
 * result.
 */
#include "secrets/direct_keyring.h"

#include <libsecret/secret.h>

namespace bench_support {

namespace {

const SecretSchema* schema() {
    static const SecretSchema value = [] {
        SecretSchema s{};  // zeroed: the attribute list ends with an empty entry
        s.name = "vellumor.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"target", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &value;
}

GList* search(SecretService* service, const std::string& target) {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    // The table is made without destroy functions, so it owns neither string; `target` outlives it
    // because the table is released before this returns.
    g_hash_table_insert(attributes, const_cast<char*>("target"), const_cast<char*>(target.c_str()));
    GError* error = nullptr;
    const auto flags =
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    GList* items = secret_service_search_sync(service, schema(), attributes, flags, nullptr, &error);
    // A failed search leaves `items` null, which callers treat as nothing found.
    g_clear_error(&error);
    g_hash_table_unref(attributes);
    return items;
}

}  // namespace

bool directKeyringCycle(const std::string& account, const std::string& secret) {
    const std::string target = "Vellumor/" + account;
    GError* error = nullptr;
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    const gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, "bench", value,
                                                              nullptr, &error, "target", target.c_str(), nullptr);
    secret_value_unref(value);
    g_clear_error(&error);
    // A failed store returns at once, so nothing is read or deleted.
    if (!stored) return false;

    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (!service) return false;
    bool matches = false;
    GList* found = search(service, target);
    if (found) {
        // Only the first match is compared when several items share the target.
        if (SecretValue* loaded = secret_item_get_secret(SECRET_ITEM(found->data))) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(loaded, &length);
            matches = std::string(bytes, length) == secret;
            secret_value_unref(loaded);
        }
    }
    g_list_free_full(found, g_object_unref);

    // A fresh search, because `found` is already freed; every item under the target is deleted,
    // whether or not the read matched.
    GList* toDelete = search(service, target);
    for (GList* node = toDelete; node; node = node->next) {
        (void)secret_item_delete_sync(SECRET_ITEM(node->data), nullptr, &error);
        g_clear_error(&error);
    }
    g_list_free_full(toDelete, g_object_unref);
    g_object_unref(service);
    return matches;
}

}  // namespace bench_support
