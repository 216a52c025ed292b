#pragma once
// The sentence that ends every "this needs a missing tool" message, for a
// given platform. NativePdfService::installHint gives it for the running one.
#include <QString>

namespace vellumor {

enum class HintPlatform { windows, linuxDistribution };

// Windows keeps its packaging step: "Install {tools} and make sure it is on
// your PATH, or run scripts/bundle_native_tools.ps1 before packaging." On
// Linux the sentence names the distribution packages of the tool families
// that are actually missing (all of the named ones when none is) and the
// command that installs them. `tools` names families separated by spaces:
// "poppler", "tesseract", "openssl".
QString installHintFor(const QString& tools, HintPlatform platform);

}  // namespace vellumor
