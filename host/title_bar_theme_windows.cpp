#include "host/title_bar_theme.h"

#include <QWidget>
#include <dwmapi.h>
#include <windows.h>

namespace host {

// Dark title bar when the user's "AppsUseLightTheme" value is 0, light
// otherwise; nothing when the value cannot be read.
void applyTitleBarTheme(QWidget* window) {
    if (!window) return;
    DWORD light = 1;
    DWORD size = sizeof(light);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (status != ERROR_SUCCESS) return;
    const BOOL dark = light == 0 ? TRUE : FALSE;
    constexpr DWORD kUseImmersiveDarkMode = 20;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), kUseImmersiveDarkMode, &dark, sizeof(dark));
}

}  // namespace host
