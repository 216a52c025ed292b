/*
 * Builds the application inside the host's window, which is shown and focused with fixed start-up
 * options once the window manager reports it ready.
 */
#include "main/app_main.h"

#include <QApplication>
#include <QDebug>
#include <exception>

#include "main/theme.h"
#include "main/vellumor_app.h"
#include "platform/window_manager.h"

namespace vellumor {

WindowOptions startupWindowOptions() {
    WindowOptions options;
    options.size = QSize(1280, 860);
    options.minimumSize = QSize(900, 640);
    options.center = true;
    options.backgroundColor = theme::windowBackground;
    options.title = QStringLiteral("Vellumor");
    return options;
}

VellumorApp* startApplication(const AppHost& host, QWidget* parent) {
    // Without a window or a QApplication there is nothing to build into.
    if (!host.window || !qApp) return nullptr;
    try {
        theme::apply(*qApp);
        auto* app = new VellumorApp(host, parent);
        WindowManager* window = host.window;
        window->waitUntilReadyToShow(startupWindowOptions(), [window] {
            window->show();
            window->focus();
        });
        return app;
    } catch (const std::exception& e) {
        qWarning() << "The application could not be created:" << e.what();
        return nullptr;
    }
}

}  // namespace vellumor
