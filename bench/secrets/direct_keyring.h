#pragma once
// The keyring calls the program makes, made directly with libsecret: the
// yardstick for the cost of the channel. Qt-free (GLib's headers clash with
// Qt's keywords).
#include <string>

namespace bench_support {

// One write, read and delete of `secret` under "Vellumor/{account}"; false
// when any step failed or the secret did not read back.
bool directKeyringCycle(const std::string& account, const std::string& secret);

}  // namespace bench_support
