#include "host/open_file_channel.h"

#include <QDir>
#include <QFileInfo>

namespace host {

QStringList openRequestPaths(const QStringList& arguments, const QString& workingDirectory) {
    QStringList paths;
    const QDir base(workingDirectory);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.isEmpty()) continue;
        paths.append(QDir::cleanPath(base.absoluteFilePath(argument)));
    }
    return paths;
}

std::unique_ptr<channel::MethodChannel> registerOpenFileChannel(channel::BinaryMessenger* messenger,
                                                               QStringList paths) {
    auto openFile = std::make_unique<channel::MethodChannel>(kOpenFileChannel, messenger);
    openFile->setMethodCallHandler(
        [paths](const channel::MethodCall& call, std::unique_ptr<channel::MethodResult> result) {
            if (call.method == QLatin1String("ready"))
                result->success(QVariant(paths));
            else
                result->notImplemented();
        });
    return openFile;
}

}  // namespace host
