#pragma once
// Serves "vellumor/open_file" from the host's side. "ready" answers with the
// files the host was asked to open before the editor listened (the command
// line, then any handed over by a later launch); after that, files are sent
// with "open". Any other method is not implemented.
#include <QStringList>
#include <memory>

#include "channel/method_channel.h"

namespace host {

inline const QString kOpenFileChannel = QStringLiteral("vellumor/open_file");

// The command-line arguments after the program path, made absolute against
// `workingDirectory`. Empty arguments are dropped.
QStringList openRequestPaths(const QStringList& arguments, const QString& workingDirectory);

class OpenFileService {
public:
    OpenFileService(channel::BinaryMessenger* messenger, QStringList startupPaths);

    // Hands files to the editor: at once when it said "ready", otherwise
    // with the reply to "ready". Nothing is dropped.
    void deliver(const QStringList& paths);
    bool editorReady() const { return _ready; }

private:
    std::unique_ptr<channel::MethodChannel> _channel;
    QStringList _pending;
    bool _ready = false;
};

std::unique_ptr<OpenFileService> registerOpenFileChannel(channel::BinaryMessenger* messenger, QStringList paths);

}  // namespace host
