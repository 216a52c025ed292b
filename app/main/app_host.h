#pragma once
// What the host program hands the application: its window and the messenger
// that carries the method channels. The application reaches the host through
// nothing else.
namespace channel {
class BinaryMessenger;
}

namespace vellumor {

class WindowManager;

struct AppHost {
    WindowManager* window = nullptr;
    channel::BinaryMessenger* messenger = nullptr;
};

}  // namespace vellumor
