#pragma once
// Making Vellumor the default PDF application. Only macOS lets a program ask
// for that from inside; everywhere else the desktop's own settings decide, so
// `isDefaultPdfApp` answers false and `registerWithFinder` does nothing.
#include <QCoroTask>

namespace vellumor {

class MacIntegration {
public:
    static QCoro::Task<bool> isDefaultPdfApp();
    // Announces the program to the file manager at start-up.
    static void registerWithFinder();
};

}  // namespace vellumor
