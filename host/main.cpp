// The host program: creates the application, its one window and the
// messenger, serves the host's channels and runs the event loop.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "channel/binary_messenger.h"
#include "host/credentials_channel.h"
#include "host/host_window.h"
#include "host/open_file_channel.h"
#include "main/app_main.h"
#include "main/vellumor_app.h"

int main(int argc, char* argv[]) {
    QApplication::setApplicationName(QStringLiteral("Vellumor"));
    QApplication::setApplicationVersion(QStringLiteral(VELLUMOR_VERSION "+" VELLUMOR_BUILD_NUMBER));
    QApplication::setDesktopFileName(QStringLiteral("vellumor"));
    QApplication application(argc, argv);

    // The host's end and the application's end of the channels.
    channel::BinaryMessenger hostMessenger;
    channel::BinaryMessenger appMessenger;
    channel::BinaryMessenger::join(&hostMessenger, &appMessenger);
    const QStringList paths = host::openRequestPaths(QApplication::arguments(), QDir::currentPath());
    auto openFile = host::registerOpenFileChannel(&hostMessenger, paths);
    auto credentials = host::registerCredentialsChannel(&hostMessenger);

    host::HostWindow window;
    vellumor::AppHost appHost{window.windowManager(), &appMessenger};
    vellumor::VellumorApp* app = vellumor::startApplication(appHost, &window);
    if (!app) {
        std::fprintf(stderr, "Vellumor could not create its application.\n");
        return 1;
    }
    window.embedContent(app);
    const int code = application.exec();
    return code == 0 ? 0 : 1;
}
