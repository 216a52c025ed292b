#pragma once
// What the host program hands the application: its window, the messenger
// that carries the method channels, and the switches that only the real
// program turns on (tests that build an editor leave them off, so they never
// ask the network or touch the user's session file).
#include <QUrl>

namespace channel {
class BinaryMessenger;
}

namespace vellumor {

class WindowManager;

struct AppHost {
    AppHost() = default;
    AppHost(WindowManager* window, channel::BinaryMessenger* messenger = nullptr)
        : window(window), messenger(messenger) {}

    WindowManager* window = nullptr;
    channel::BinaryMessenger* messenger = nullptr;
    // The update feed; empty: this build never checks for updates.
    QUrl updateFeedUrl;
    // Record the open files in the support folder and reopen them at start.
    bool restoreSession = false;
};

}  // namespace vellumor
