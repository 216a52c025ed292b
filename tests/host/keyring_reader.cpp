/*
 * Reads and changes the system keyring directly through libsecret's synchronous calls. Items are
 * matched by one schema whose "target" attribute is "Vellumor/" plus the account. Each function
 * opens its own service connection and releases it before returning. Errors are cleared and
 * reported only as an empty list or false.
 */
#include "host/keyring_reader.h"

#include <libsecret/secret.h>

namespace testing_support {

namespace {

// Built once on first use; C++ makes this static initialization thread-safe, and all three
// functions share the result.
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

}  // namespace

std::vector<std::string> keyringLabels(const std::string& account) {
    std::vector<std::string> labels;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    // With no service the result is empty, the same as when nothing is stored.
    if (!service) {
        g_clear_error(&error);
        return labels;
    }
    const std::string target = "Vellumor/" + account;
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    // The table is created without free functions, so it owns neither key nor value; `target`
    // outlives the search.
    g_hash_table_insert(attributes, const_cast<char*>("target"), const_cast<char*>(target.c_str()));
    // SECRET_SEARCH_ALL returns every matching item in every collection, not just the first, so
    // two copies show up as two labels.
    GList* items = secret_service_search_sync(service, schema(), attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_clear_error(&error);
    for (GList* node = items; node; node = node->next) {
        gchar* label = secret_item_get_label(SECRET_ITEM(node->data));
        labels.emplace_back(label ? label : "");
        g_free(label);
    }
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    return labels;
}

bool storeInSessionCollection(const std::string& account, const std::string& secret) {
    const std::string target = "Vellumor/" + account;
    GError* error = nullptr;
    // The trailing nullptr ends libsecret's variadic attribute list.
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_SESSION, "second copy",
                                                       secret.c_str(), nullptr, &error, "target", target.c_str(),
                                                       nullptr);
    g_clear_error(&error);
    return stored;
}

bool lockDefaultCollection() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return false;
    }
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    bool locked = false;
    if (collection) {
        GList* objects = g_list_append(nullptr, collection);
        const gint count = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
        // The lock call returns how many objects it locked; the list holds one, so 1 means
        // success.
        locked = count == 1;
        g_list_free(objects);
        g_object_unref(collection);
    }
    g_clear_error(&error);
    g_object_unref(service);
    return locked;
}

}  // namespace testing_support
