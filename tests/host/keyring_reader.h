#pragma once
// Looks at the system keyring directly through libsecret, beside the program's
// own path, so tests can see what the store really holds. Qt-free: GLib's
// headers clash with Qt's keywords.
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The labels of every item stored for "Vellumor/{account}".
std::vector<std::string> keyringLabels(const std::string& account);
// Stores `secret` for "Vellumor/{account}" in the session collection (a
// second item beside the default collection's one); false when refused.
bool storeInSessionCollection(const std::string& account, const std::string& secret);
// Locks the default collection; false when that failed.
bool lockDefaultCollection();

}  // namespace testing_support
