#pragma once
class QWidget;

namespace host {
// Gives the window a dark or light title bar following the user's app theme
// where the platform lets programs choose; elsewhere the window manager's own
// decoration stays.
void applyTitleBarTheme(QWidget* window);
}  // namespace host
