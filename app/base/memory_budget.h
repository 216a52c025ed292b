#pragma once
// How much memory a file read whole may take. An opened document is held
// several times over (its bytes, the engine's parsed objects, the viewer's
// copy, the history), so one file may take at most a quarter of the memory
// that is free when it is opened.
#include <QString>
#include <QtGlobal>
#include <optional>

namespace vellumor {

// The memory the system can still give without swapping; -1 when unknown.
qint64 availableMemoryBytes();
// The largest file that may be read whole now; unlimited (max) when the free
// memory is unknown.
qint64 maxFileBytes();
// "The file is {size} MB, more than the {limit} MB ..." (one sentence).
QString fileTooLargeMessage(qint64 size, qint64 limit);
// Tests pretend the machine has `bytes` free (none: ask the system again).
void setAvailableMemoryForTesting(std::optional<qint64> bytes);

}  // namespace vellumor
