#pragma once
// The document inside one tab: the current PDF bytes, its file name and path,
// whether it has unsaved edits, and the in-memory history of every version it
// went through, with a cursor for undo, redo and jumping back.
//
// The history is bounded: at most `maxVersions` versions and at most
// `maxHistoryBytes` summed over them. The oldest versions are dropped first;
// the current one never is.
//
// Observable: every mutating operation ends with `changed()`, except where a
// comment says otherwise. UI thread only.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "models/document_version.h"

namespace vellumor {

class DocumentController : public QObject {
    Q_OBJECT
public:
    static constexpr int maxVersions = 30;
    static constexpr qint64 maxHistoryBytes = 512LL * 1024 * 1024;

    explicit DocumentController(QObject* parent = nullptr);

    // --- State -------------------------------------------------------------
    // The current PDF bytes; none while the tab shows no document.
    const std::optional<QByteArray>& bytes() const { return _bytes; }
    const std::optional<QString>& fileName() const { return _fileName; }
    // The file the document was opened from or last saved to; none for a
    // derived or never-saved document.
    const std::optional<QString>& path() const { return _path; }
    // The history, oldest first. A copy of the list: the buffers are shared.
    QList<DocumentVersion> versions() const { return _versions; }
    int versionCount() const { return int(_versions.size()); }
    int index() const { return _index; }
    // Position of the version that equals the file at `path`; -1 when none does.
    int savedIndex() const { return _savedIndex; }
    bool dirty() const { return _dirty; }
    // Raised every time `bytes` is replaced; a viewer reloads on a new revision.
    int revision() const { return _revision; }
    int pageCount() const { return _pageCount; }
    int discardedVersions() const { return _discardedVersions; }

    // 1-based page the user is on, and the viewer's zoom. The editor writes
    // these directly; writing them does not notify.
    int currentPage = 1;
    double zoom = 1.0;

    // --- Derived values ----------------------------------------------------
    qint64 historyBytes() const;
    bool canUndo() const { return _index >= 1; }
    bool canRedo() const { return _index < versionCount() - 1; }
    // The page a reloaded viewer should show: `currentPage` within 1 … pageCount.
    int restorePage() const;
    // The file name or "Untitled", with " •" while there are unsaved edits.
    QString title() const;

    // --- Operations --------------------------------------------------------
    // Loads a document, replacing whatever was there; the history restarts
    // with one version, "Document opened".
    void open(const QByteArray& bytes, const std::optional<QString>& fileName, const std::optional<QString>& path);
    // Pushes a new version produced by a command. A new file name turns the
    // result into a new document that has no file yet.
    void commit(const QByteArray& bytes, const QString& label,
                const std::optional<QString>& newFileName = std::nullopt);
    // Move the history cursor; false (and no notification) when nothing changed.
    bool undo();
    bool redo();
    bool jumpToVersion(int i);
    // The current version is now the content of the file at `path`.
    void markSaved(const QString& path);
    // The page count learnt from the viewer or from inspection. Nothing
    // happens (no notification) when it is unchanged.
    void setPageCount(int n);

    // Releases the history and stops notifying. The controller is not used
    // for documents afterwards.
    void dispose();
    bool isDisposed() const { return _disposed; }

signals:
    void changed();

private:
    void _trimHistory();
    void _applyVersion();
    void _notify();

    std::optional<QByteArray> _bytes;
    std::optional<QString> _fileName;
    std::optional<QString> _path;
    QList<DocumentVersion> _versions;
    int _index = -1;
    int _savedIndex = -1;
    bool _dirty = false;
    int _revision = 0;
    int _pageCount = 0;
    int _discardedVersions = 0;
    bool _disposed = false;
};

}  // namespace vellumor
