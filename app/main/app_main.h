#pragma once
// Start-up of the application inside the host's window.
#include <QWidget>

#include "main/app_host.h"

namespace vellumor {

class VellumorApp;

// The window options the program starts with.
struct WindowOptions;
WindowOptions startupWindowOptions();

// Applies the theme, builds the application root and starts it: the window
// gets its start-up options and is shown and focused once ready. Returns
// nullptr when the application cannot be created.
VellumorApp* startApplication(const AppHost& host, QWidget* parent);

}  // namespace vellumor
