// The host program: creates the application, its one window and the
// messenger, serves the host's channels and runs the event loop.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "channel/binary_messenger.h"
#include "host/credentials_channel.h"
#include "host/host_window.h"
#include "host/open_file_channel.h"
#include "host/single_instance.h"
#include "main/app_main.h"
#include "main/vellumor_app.h"

int main(int argc, char* argv[]) {
    QApplication::setApplicationName(QStringLiteral("Vellumor"));
    QApplication::setApplicationVersion(QStringLiteral(VELLUMOR_VERSION "+" VELLUMOR_BUILD_NUMBER));
    QApplication::setDesktopFileName(QStringLiteral("vellumor"));
    QApplication application(argc, argv);
    const QStringList paths = host::openRequestPaths(QApplication::arguments(), QDir::currentPath());
    const QByteArray activationToken = host::SingleInstance::takeActivationToken();

    // One running Vellumor: a later launch hands its files over and leaves.
    // Without an answer it runs on its own rather than drop them.
    host::SingleInstance instance;
    const bool first = instance.tryLock();
    if (!first && host::SingleInstance::forward(instance.socketPath(), {paths, activationToken})) return 0;

    // The host's end and the application's end of the channels.
    channel::BinaryMessenger hostMessenger;
    channel::BinaryMessenger appMessenger;
    channel::BinaryMessenger::join(&hostMessenger, &appMessenger);
    auto openFile = host::registerOpenFileChannel(&hostMessenger, paths);
    auto credentials = host::registerCredentialsChannel(&hostMessenger);

    host::HostWindow window;
    vellumor::AppHost appHost{window.windowManager(), &appMessenger};
    appHost.updateFeedUrl = QUrl(QStringLiteral(VELLUMOR_UPDATE_FEED_URL), QUrl::StrictMode);
    appHost.restoreSession = true;
    vellumor::VellumorApp* app = vellumor::startApplication(appHost, &window);
    if (!app) {
        std::fprintf(stderr, "Vellumor could not create its application.\n");
        return 1;
    }
    window.embedContent(app);

    if (first && instance.listen()) {
        QObject::connect(&instance, &host::SingleInstance::openRequested, &window,
                         [&window, &openFile](const host::OpenRequest& request) {
                             openFile->deliver(request.paths);
                             window.bringToFront(request.activationToken);
                         });
        // Later launches must not hand files to a window that is going away.
        QObject::connect(&application, &QGuiApplication::lastWindowClosed, &instance,
                         &host::SingleInstance::stopListening);
    }
    const int code = application.exec();
    return code == 0 ? 0 : 1;
}
