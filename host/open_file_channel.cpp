/*
 * Collects files to open and hands them to the editor's end of the channel. OpenFileService keeps
 * a pending list that starts as the startup paths. deliver appends to that list until the editor
 * calls "ready", whose reply takes and empties it. After that, each batch is sent at once with an
 * "open" call.
 */
#include "host/open_file_channel.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

namespace host {

QStringList openRequestPaths(const QStringList& arguments, const QString& workingDirectory) {
    QStringList paths;
    const QDir base(workingDirectory);
    // Starts at 1 to skip the program path; for example ["prog", "a.txt", ""] run in /w yields
    // ["/w/a.txt"].
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.isEmpty()) continue;
        paths.append(QDir::cleanPath(base.absoluteFilePath(argument)));
    }
    return paths;
}

OpenFileService::OpenFileService(channel::BinaryMessenger* messenger, QStringList startupPaths)
    : _channel(std::make_unique<channel::MethodChannel>(kOpenFileChannel, messenger)),
      _pending(std::move(startupPaths)) {
    _channel->setMethodCallHandler(
        [this](const channel::MethodCall& call, std::unique_ptr<channel::MethodResult> result) {
            if (call.method != QLatin1String("ready")) {
                result->notImplemented();
                return;
            }
            _ready = true;
            // Empties the list, so a second "ready" answers with an empty list instead of
            // repeating files.
            const QStringList paths = std::exchange(_pending, {});
            result->success(QVariant(paths));
        });
}

void OpenFileService::deliver(const QStringList& paths) {
    if (paths.isEmpty()) return;
    if (!_ready) {
        _pending += paths;
        return;
    }
    // Fire and forget: the editor reports its own failures to the user.
    [](channel::MethodChannel* channel, QVariant arguments) -> QCoro::Task<> {
        // Every exception is swallowed, a missing handler on the editor side included.
        try {
            co_await channel->invokeMethod(QStringLiteral("open"), arguments);
        } catch (...) {
        }
    }(_channel.get(), QVariant(paths));
}

std::unique_ptr<OpenFileService> registerOpenFileChannel(channel::BinaryMessenger* messenger, QStringList paths) {
    return std::make_unique<OpenFileService>(messenger, std::move(paths));
}

}  // namespace host
