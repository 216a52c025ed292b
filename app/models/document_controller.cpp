/*
 * Keeps one tab's current PDF bytes alongside a bounded list of versions and a cursor into it.
 * open restarts the list, and commit cuts any redo tail and appends. undo, redo and jumpToVersion
 * only move the cursor and copy that version's bytes back through _applyVersion. Each change bumps
 * the revision, recomputes dirty against savedIndex and emits changed() until dispose silences it.
 */
#include "models/document_controller.h"

#include <algorithm>

namespace vellumor {

DocumentController::DocumentController(QObject* parent) : QObject(parent) {}

qint64 DocumentController::historyBytes() const {
    qint64 total = 0;
    // Versions that share one buffer are each counted in full, so the total can exceed the memory
    // actually held.
    for (const DocumentVersion& version : _versions) total += version.sizeInBytes();
    return total;
}

int DocumentController::restorePage() const {
    if (_pageCount < 1) return 1;
    // With 10 pages and currentPage 12 this gives 10; an unknown count (0) gives page 1.
    return std::clamp(currentPage, 1, _pageCount);
}

QString DocumentController::title() const {
    QString name = _fileName.value_or(QStringLiteral("Untitled"));
    if (_dirty) name += QStringLiteral(" •");
    return name;
}

void DocumentController::open(const QByteArray& bytes, const std::optional<QString>& fileName,
                              const std::optional<QString>& path) {
    if (_disposed) return;
    _bytes = bytes;
    _fileName = fileName;
    _path = path;
    ++_revision;
    currentPage = 1;
    _pageCount = 0;
    zoom = 1.0;
    _dirty = false;
    _discardedVersions = 0;
    _versions.clear();
    _versions.append(DocumentVersion(bytes, QStringLiteral("Document opened")));
    _index = 0;
    // A document without a path has no saved copy to return to.
    _savedIndex = path ? 0 : -1;
    _notify();
}

void DocumentController::commit(const QByteArray& bytes, const QString& label,
                                const std::optional<QString>& newFileName) {
    if (_disposed) return;
    _bytes = bytes;
    if (newFileName) {
        // A new document: it has no file until it is saved under a name.
        _fileName = newFileName;
        _path.reset();
        _savedIndex = -1;
    }
    ++_revision;
    _dirty = true;
    // A commit after an undo drops the redo tail.
    if (_index + 1 < versionCount()) _versions.remove(_index + 1, versionCount() - _index - 1);
    _versions.append(DocumentVersion(bytes, label));
    _index = versionCount() - 1;
    _trimHistory();
    _notify();
}

void DocumentController::_trimHistory() {
    while (versionCount() > maxVersions || historyBytes() > maxHistoryBytes) {
        // The current version stays, even when it alone exceeds the budget.
        if (versionCount() < 2 || _index < 1) return;
        _versions.removeFirst();
        --_index;
        // A saved version trimmed from index 0 leaves savedIndex at -1, so no undo can make the
        // document clean again until it is saved.
        if (_savedIndex >= 0) --_savedIndex;
        ++_discardedVersions;
    }
}

bool DocumentController::undo() {
    if (_index < 1) return false;
    --_index;
    _applyVersion();
    return true;
}

bool DocumentController::redo() {
    if (_index >= versionCount() - 1) return false;
    ++_index;
    _applyVersion();
    return true;
}

bool DocumentController::jumpToVersion(int i) {
    if (i < 0 || i >= versionCount() || i == _index) return false;
    _index = i;
    _applyVersion();
    return true;
}

void DocumentController::_applyVersion() {
    _bytes = _versions.at(_index).bytes();
    ++_revision;
    // Returning to the saved version clears dirty; with savedIndex -1 no version does.
    _dirty = _index != _savedIndex;
    _notify();
}

void DocumentController::markSaved(const QString& path) {
    _path = path;
    _savedIndex = _index;
    _dirty = false;
    _notify();
}

void DocumentController::setPageCount(int n) {
    if (n == _pageCount) return;
    _pageCount = n;
    // Only shrinks currentPage; a count of 0 leaves it untouched.
    if (n > 0 && n < currentPage) currentPage = n;
    _notify();
}

void DocumentController::dispose() {
    if (_disposed) return;
    _disposed = true;
    // Drops every connection from this object's signals; open and commit also return early from
    // now on, and undo and redo find no version to move to.
    disconnect(this, nullptr, nullptr, nullptr);
    // A command that still holds the tab must not keep the whole history in memory.
    _versions.clear();
    _versions.squeeze();
    _bytes.reset();
    _index = -1;
    _savedIndex = -1;
}

void DocumentController::_notify() {
    if (!_disposed) emit changed();
}

}  // namespace vellumor
