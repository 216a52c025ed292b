/*
 * Keeps the signature library in memory as _items and _defaultId and mirrors it in index.json.
 * Every operation that reads or changes that state first takes a turn from _takeTurn, a chain of
 * Gates in which each turn waits for the one before, then changes memory, writes the whole index
 * through _writeIndex and emits changed(). reload() checks that every listed image file exists and
 * notes an index it cannot understand in _indexDamaged, which _writeIndex acts on before its next
 * write. add() calls load() before taking its own turn.
 */
#include "services/signature_library.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QRegularExpression>
#include <chrono>
#include <nlohmann/json.hpp>

#include "services/file_io.h"
#include "services/support_directory.h"

namespace vellumor {

using Json = nlohmann::ordered_json;

// Hashes the same two fields that operator== compares, so equal signatures hash alike.
size_t qHash(const SavedSignature& signature, size_t seed) {
    return qHashMulti(seed, signature.id, signature.name);
}

// One place in the queue: open once its holder has finished.
struct SignatureLibrary::Gate {
    QPromise<void> promise;
    QFuture<void> future;
    Gate() {
        future = promise.future();
        // The future stays unfinished until open() finishes the promise; later turns wait on
        // exactly that.
        promise.start();
    }
    void open() { promise.finish(); }
};

namespace {

qint64 floorDiv(qint64 a, qint64 b) {
    // Rounds toward negative infinity: for -1500000 / 1000000 the quotient -1 has remainder
    // -500000 and the signs differ, so the result is -2.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

qint64 nowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Only a plain file name stays inside the library folder; a hand-edited
// "../notes.txt" must never be read or deleted.
bool isPlainFileName(const QString& file) {
    // Rejects both separators and the colon of a drive letter, so only a name inside the library
    // folder passes.
    return !file.isEmpty() && file != u"." && file != u".." && !file.contains(u'/') && !file.contains(u'\\') &&
           !file.contains(u':');
}

std::optional<SavedSignature> parseEntry(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto text = [&](const char* key) -> std::optional<QString> {
        const auto found = entry.find(key);
        if (found == entry.end() || !found->is_string()) return std::nullopt;
        return QString::fromStdString(found->get<std::string>());
    };
    SavedSignature signature;
    signature.id = text("id").value_or(QString());
    signature.file = text("file").value_or(QString());
    // An entry without an id or with an unsafe file name is dropped; the rest of the index still
    // loads.
    if (signature.id.isEmpty() || !isPlainFileName(signature.file)) return std::nullopt;
    const QString name = text("name").value_or(QString());
    // Only a blank name is replaced; a non-blank one is kept untrimmed, as stored.
    signature.name = name.trimmed().isEmpty() ? QStringLiteral("Signature") : name;
    const std::optional<qint64> created = SignatureLibrary::_parseCreatedAt(text("createdAt").value_or(QString()));
    signature.createdAt =
        created.value_or(QDateTime(QDate(2026, 1, 1), QTime(0, 0)).toMSecsSinceEpoch() * 1000);
    // A missing or unknown source counts as drawn.
    signature.source = text("source") == QStringLiteral("imported") ? SignatureSource::imported
                                                                     : SignatureSource::drawn;
    return signature;
}

struct ParsedIndex {
    bool understood = false;
    bool notAnObject = false;  // valid JSON, but not an object
    QList<SavedSignature> items;
    std::optional<QString> defaultId;
};

ParsedIndex parseIndex(const QByteArray& bytes) {
    ParsedIndex parsed;
    // With exceptions off, bad JSON comes back as a discarded value instead of throwing.
    const Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded()) return parsed;
    if (!root.is_object()) {
        parsed.notAnObject = true;
        return parsed;
    }
    const auto items = root.find("items");
    // A missing or null items list gives an empty but understood index; any other non-array
    // rejects the whole index.
    if (items != root.end() && !items->is_null()) {
        if (!items->is_array()) return parsed;
        for (const Json& entry : *items)
            if (std::optional<SavedSignature> signature = parseEntry(entry)) parsed.items << *signature;
    }
    const auto defaultId = root.find("defaultId");
    if (defaultId != root.end() && !defaultId->is_null()) {
        // A defaultId of the wrong type rejects the index even though its items were parsed; the
        // id is not checked against the items here.
        if (!defaultId->is_string()) return parsed;
        parsed.defaultId = QString::fromStdString(defaultId->get<std::string>());
    }
    parsed.understood = true;
    return parsed;
}

QByteArray encodeIndex(const QList<SavedSignature>& items, const std::optional<QString>& defaultId) {
    Json root;
    root["version"] = 1;
    root["defaultId"] = defaultId ? Json(defaultId->toStdString()) : Json(nullptr);
    Json list = Json::array();
    for (const SavedSignature& signature : items) {
        Json entry;
        entry["id"] = signature.id.toStdString();
        entry["name"] = signature.name.toStdString();
        entry["file"] = signature.file.toStdString();
        entry["createdAt"] = SignatureLibrary::_formatCreatedAt(signature.createdAt).toStdString();
        entry["source"] = signature.source == SignatureSource::imported ? "imported" : "drawn";
        list.push_back(std::move(entry));
    }
    root["items"] = std::move(list);
    // Compact output; invalid UTF-8 in a name is replaced instead of making dump() throw.
    return QByteArray::fromStdString(root.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

SignatureLibrary& SignatureLibrary::shared() {
    // Never deleted, so it stays valid for every coroutine until the process exits.
    static SignatureLibrary* library = new SignatureLibrary;  // lives for the whole run
    return *library;
}

QString SignatureLibrary::folder() {
    return defaultSupportDirectory() + QStringLiteral("/signatures");
}

QString SignatureLibrary::indexPath() {
    return folder() + QStringLiteral("/index.json");
}

QCoro::Task<std::shared_ptr<void>> SignatureLibrary::_takeTurn() {
    // The previous gate is read and replaced before any suspension, so turns run in the order the
    // calls were made: A, B, C each wait on the gate of the one before.
    std::shared_ptr<Gate> previous = _lastGate;
    auto mine = std::make_shared<Gate>();
    _lastGate = mine;
    // The deleter opens this turn's gate when the caller's last copy is released, at the end of
    // the operation's scope.
    std::shared_ptr<void> turn(nullptr, [mine](void*) { mine->open(); });
    if (previous && !previous->future.isFinished()) {
        QFuture<void> before = previous->future;
        co_await before;
    }
    co_return turn;
}

QCoro::Task<> SignatureLibrary::reload() {
    // Taking a turn makes the reload wait for every write started before it.
    const std::shared_ptr<void> turn = co_await _takeTurn();
    // Set before reading, so load() does not retry even when the read fails.
    _loaded = true;
    const QString path = indexPath();
    if (!QFileInfo::exists(path)) {
        _items.clear();
        _defaultId.reset();
        _indexDamaged = false;
        emit changed();
        co_return;
    }
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await readFileBytes(path);
    } catch (...) {
    }
    // A failed read counts as not understood, so an unreadable index is also set aside before the
    // next write.
    const ParsedIndex parsed = bytes ? parseIndex(*bytes) : ParsedIndex{};
    if (!parsed.understood) {
        // Shown empty; the file is set aside before the next write.
        _items.clear();
        // A JSON value other than an object leaves the starred id as it was.
        if (!parsed.notAnObject) _defaultId.reset();
        _indexDamaged = true;
        emit changed();
        co_return;
    }
    const QDir library(folder());
    _items.clear();
    for (const SavedSignature& signature : parsed.items)
        if (QFileInfo(library.filePath(signature.file)).isFile()) _items << signature;
    // Kept even when its entry was filtered out; defaultSignature() then falls back to the first
    // item.
    _defaultId = parsed.defaultId;
    _indexDamaged = false;
    emit changed();
}

QCoro::Task<> SignatureLibrary::load() {
    if (!_loaded) co_await reload();
}

std::optional<SavedSignature> SignatureLibrary::defaultSignature() const {
    if (_items.isEmpty()) return std::nullopt;
    if (_defaultId)
        for (const SavedSignature& signature : _items)
            if (signature.id == *_defaultId) return signature;
    // The first item is the newest, since add() prepends.
    return _items.first();
}

bool SignatureLibrary::isDefault(const SavedSignature& signature) const {
    const std::optional<SavedSignature> starred = defaultSignature();
    return starred && starred->id == signature.id;
}

bool SignatureLibrary::imageExists(const SavedSignature& signature) const {
    // Also guards signatures handed in by callers, not only those read from the index.
    return isPlainFileName(signature.file) && QFileInfo(QDir(folder()).filePath(signature.file)).isFile();
}

QCoro::Task<std::optional<QByteArray>> SignatureLibrary::bytesOf(SavedSignature signature) const {
    if (!imageExists(signature)) co_return std::nullopt;
    const QString path = QDir(folder()).filePath(signature.file);
    try {
        co_return co_await readFileBytes(path);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<SavedSignature>> SignatureLibrary::add(QString name, QByteArray png,
                                                                 SignatureSource source) {
    // load() is awaited before taking the turn: inside the turn, reload() would wait on this
    // operation's own gate and never proceed.
    co_await load();
    const std::shared_ptr<void> turn = co_await _takeTurn();
    // Checked inside the turn, so two adds in flight count each other's items.
    if (_items.size() >= maxItems) co_return std::nullopt;
    if (!QDir().mkpath(folder())) co_return std::nullopt;

    SavedSignature signature;
    signature.id = _newId();
    signature.file = signature.id + QStringLiteral(".png");
    signature.source = source;
    const QString imagePath = QDir(folder()).filePath(signature.file);
    try {
        co_await writeFileReplacing(imagePath, png);
    } catch (...) {
        co_return std::nullopt;
    }
    // Made unique inside the turn, against the names as they stand after earlier queued changes.
    signature.name = _uniqueName(name);
    signature.createdAt = nowMicros();

    const QList<SavedSignature> itemsBefore = _items;
    const std::optional<QString> defaultBefore = _defaultId;
    _items.prepend(signature);
    // The first signature added to a library without a star gets the star.
    if (!_defaultId) _defaultId = signature.id;
    if (!co_await _writeIndex()) {
        // A signature the index does not list would be gone after a restart:
        // take it back and say so.
        _items = itemsBefore;
        _defaultId = defaultBefore;
        QFile::remove(imagePath);
        co_return std::nullopt;
    }
    emit changed();
    co_return signature;
}

QCoro::Task<> SignatureLibrary::rename(SavedSignature signature, QString newName) {
    const QString trimmed = newName.trimmed();
    // A blank name is ignored without taking a turn.
    if (trimmed.isEmpty()) co_return;
    const std::shared_ptr<void> turn = co_await _takeTurn();
    for (SavedSignature& item : _items)
        if (item.id == signature.id) item.name = trimmed;
    // A failed write is ignored; memory keeps the new name and changed() still fires.
    co_await _writeIndex();
    emit changed();
}

QCoro::Task<> SignatureLibrary::setDefault(SavedSignature signature) {
    const std::shared_ptr<void> turn = co_await _takeTurn();
    const bool present =
        std::any_of(_items.cbegin(), _items.cend(), [&](const SavedSignature& item) { return item.id == signature.id; });
    if (!present) co_return;
    _defaultId = signature.id;
    co_await _writeIndex();
    emit changed();
}

QCoro::Task<> SignatureLibrary::remove(SavedSignature signature) {
    const std::shared_ptr<void> turn = co_await _takeTurn();
    _items.removeIf([&](const SavedSignature& item) { return item.id == signature.id; });
    // Removing the starred signature passes the star to the newest remaining one.
    if (_defaultId == signature.id) {
        if (_items.isEmpty())
            _defaultId.reset();
        else
            _defaultId = _items.first().id;
    }
    // The image goes first; should the index write fail, the next reload() drops the entry whose
    // file is gone.
    if (imageExists(signature)) QFile::remove(QDir(folder()).filePath(signature.file));
    co_await _writeIndex();
    emit changed();
}

QCoro::Task<bool> SignatureLibrary::_writeIndex() {
    const QString libraryFolder = folder();
    if (!QDir().mkpath(libraryFolder)) co_return false;
    const QString path = indexPath();
    // When the aside name already exists, as for two attempts in the same second, nothing is
    // written and _indexDamaged stays set, so a later write tries again.
    if (_indexDamaged) {
        if (QFileInfo::exists(path)) {
            const QString aside = QDir(libraryFolder).filePath(
                QStringLiteral("index.damaged-%1.json")
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
            // An index that cannot be set aside is never overwritten.
            if (QFileInfo::exists(aside) || !QDir().rename(path, aside)) co_return false;
        }
        _indexDamaged = false;
    }
    const QByteArray bytes = encodeIndex(_items, _defaultId);
    try {
        co_await writeFileReplacing(path, bytes);
    } catch (...) {
        co_return false;
    }
    co_return true;
}

// Compared without case: with "Signature" and "signature 2" taken, "Signature" becomes "Signature
// 3".
QString SignatureLibrary::_uniqueName(const QString& name) const {
    QString base = name.trimmed();
    if (base.isEmpty()) base = QStringLiteral("Signature");
    auto taken = [&](const QString& candidate) {
        return std::any_of(_items.cbegin(), _items.cend(), [&](const SavedSignature& item) {
            return item.name.compare(candidate, Qt::CaseInsensitive) == 0;
        });
    };
    if (!taken(base)) return base;
    for (int n = 2;; ++n) {
        const QString candidate = base + u' ' + QString::number(n);
        if (!taken(candidate)) return candidate;
    }
}

QString SignatureLibrary::_newId() {
    // The counter separates two ids made in the same microsecond by this object.
    return QStringLiteral("sig_%1_%2").arg(nowMicros()).arg(++_counter);
}

// "ink__scan-v2.png" becomes "ink scan v2": a run of separators turns into one space. A leading
// dot is not an extension, so ".png" keeps its name.
QString SignatureLibrary::_nameFromFile(const QString& fileName) {
    QString name = fileName;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0) name.truncate(dot);
    static const QRegularExpression separators(QStringLiteral("[_-]+"));
    name.replace(separators, QStringLiteral(" "));
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Signature") : name;
}

// 2250000 micros gives 2 seconds and fraction 250000, written ".250"; 1500 gives ".001500".
// Flooring keeps the fraction positive: -1 gives -1 second and ".999999".
QString SignatureLibrary::_formatCreatedAt(qint64 micros) {
    const qint64 seconds = floorDiv(micros, 1000000);
    const qint64 fraction = micros - seconds * 1000000;
    const QString whole =
        QDateTime::fromMSecsSinceEpoch(seconds * 1000).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (fraction % 1000 != 0) return whole + QStringLiteral(".%1").arg(fraction, 6, 10, QLatin1Char('0'));
    return whole + QStringLiteral(".%1").arg(fraction / 1000, 3, 10, QLatin1Char('0'));
}

std::optional<qint64> SignatureLibrary::_parseCreatedAt(const QString& text) {
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d(?::\d\d)?)(?:[.,](\d+))?(Z|[+-]\d\d(?::?\d\d)?)?$)"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    // The fraction is left out here; without a zone the time is read as local, matching what
    // _formatCreatedAt writes.
    const QDateTime whole = QDateTime::fromString(match.captured(1) + match.captured(3), Qt::ISODate);
    if (!whole.isValid()) return std::nullopt;
    // Padded or cut to six digits: ".25" gives 250000 micros, ".1234567" gives 123456.
    const QString digits = match.captured(2).left(6).leftJustified(6, QLatin1Char('0'));
    return whole.toMSecsSinceEpoch() * 1000 + digits.toLongLong();
}

}  // namespace vellumor
