#include "platform/mac_integration.h"

namespace vellumor {

// This build has no macOS side: the file manager's own "Open with" settings
// choose the default application.
QCoro::Task<bool> MacIntegration::isDefaultPdfApp() { co_return false; }

void MacIntegration::registerWithFinder() {}

}  // namespace vellumor
