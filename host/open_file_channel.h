#pragma once
// Serves "vellumor/open_file": "ready" answers with the files named on the
// command line (absolute paths); any other method is not implemented.
#include <QStringList>
#include <memory>

#include "channel/method_channel.h"

namespace host {

inline const QString kOpenFileChannel = QStringLiteral("vellumor/open_file");

// The command-line arguments after the program path, made absolute against
// `workingDirectory`. Empty arguments are dropped.
QStringList openRequestPaths(const QStringList& arguments, const QString& workingDirectory);

std::unique_ptr<channel::MethodChannel> registerOpenFileChannel(channel::BinaryMessenger* messenger,
                                                               QStringList paths);

}  // namespace host
