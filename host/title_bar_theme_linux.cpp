#include "host/title_bar_theme.h"

namespace host {
// X11 and Wayland window managers draw their own decorations in their own theme.
void applyTitleBarTheme(QWidget*) {}
}  // namespace host
