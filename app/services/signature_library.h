#pragma once
// The user's saved signatures: one PNG per signature plus "index.json" in the
// "signatures" folder of the support folder. One shared object for the whole
// run; it emits changed() after every reload and every change so that open
// dialogs redraw.
//
// Reads and writes of the index run in order through one queue: a change
// started later lands on disk later, and a reload waits for the writes before
// it, so the newest state is the one on disk and a dialog that opens during a
// save never reads the old index. File work is awaited off the UI thread.
//
// The library never fails to its callers: a missing or unreadable index gives
// an empty library, add() answers none when it cannot save, and other write
// problems are swallowed (the in-memory library stays as changed). An index
// that exists but cannot be understood is set aside as
// "index.damaged-{yyyyMMdd-HHmmss}.json" before the next write, never
// overwritten.
#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace vellumor {

enum class SignatureSource { drawn, imported };

struct SavedSignature {
    QString id;    // also the stem of the image's file name
    QString name;  // as the user chose it
    QString file;  // a plain file name inside the library folder
    qint64 createdAt = 0;  // microseconds since the Unix epoch
    SignatureSource source = SignatureSource::drawn;

    QDateTime createdAtTime() const { return QDateTime::fromMSecsSinceEpoch(createdAt / 1000); }
    // Equal when id and name are.
    bool operator==(const SavedSignature& other) const { return id == other.id && name == other.name; }
};

size_t qHash(const SavedSignature& signature, size_t seed = 0);

class SignatureLibrary : public QObject {
    Q_OBJECT
public:
    static constexpr int maxItems = 24;

    static SignatureLibrary& shared();

    // The library folder and its index file (computed on each use).
    static QString folder();
    static QString indexPath();

    QCoro::Task<> reload();
    QCoro::Task<> load();  // reload() once per run

    QList<SavedSignature> items() const { return _items; }
    bool isEmpty() const { return _items.isEmpty(); }
    std::optional<QString> defaultId() const { return _defaultId; }
    // The starred signature, else the first, else none.
    std::optional<SavedSignature> defaultSignature() const;
    bool isDefault(const SavedSignature& signature) const;

    // The PNG of its image, or none when it is missing or cannot be read.
    QCoro::Task<std::optional<QByteArray>> bytesOf(SavedSignature signature) const;
    bool imageExists(const SavedSignature& signature) const;

    // The new signature, or none when the library is full or it could not be
    // saved (then nothing of it is left on disk).
    QCoro::Task<std::optional<SavedSignature>> add(QString name, QByteArray png, SignatureSource source);
    QCoro::Task<> rename(SavedSignature signature, QString newName);
    QCoro::Task<> setDefault(SavedSignature signature);
    QCoro::Task<> remove(SavedSignature signature);

    // --- Internal, public for tests -------------------------------------------
    QString _uniqueName(const QString& name) const;
    QString _newId();
    static QString _nameFromFile(const QString& fileName);
    // createdAt as stored: local time, three fraction digits or six when the
    // microseconds are not zero.
    static QString _formatCreatedAt(qint64 micros);
    static std::optional<qint64> _parseCreatedAt(const QString& text);

    // A fresh object, for tests that need one without the shared state.
    SignatureLibrary() = default;

signals:
    void changed();

private:
    struct Gate;
    // Waits until every earlier queued read or write has finished; the turn
    // ends when the returned object is released.
    QCoro::Task<std::shared_ptr<void>> _takeTurn();
    // Writes the current state; false when it could not.
    QCoro::Task<bool> _writeIndex();

    QList<SavedSignature> _items;
    std::optional<QString> _defaultId;
    bool _loaded = false;
    bool _indexDamaged = false;  // set aside before the next write
    int _counter = 0;
    std::shared_ptr<Gate> _lastGate;
};

}  // namespace vellumor
