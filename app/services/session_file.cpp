/*
 * Keeps the open files in session.json: read() rejects the whole file on a wrong version, a
 * missing files array or any parse error, but drops single malformed entries; write() produces the
 * same shape and swaps it in through QSaveFile.
 */
#include "services/session_file.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "services/support_directory.h"

namespace vellumor {

namespace {
constexpr int formatVersion = 1;
// A file larger than this is never parsed; read() answers none, as for a missing file.
constexpr qint64 maxFileBytes = 4 * 1024 * 1024;
}  // namespace

QString SessionFile::path() { return QDir(defaultSupportDirectory()).filePath(QStringLiteral("session.json")); }

std::optional<Session> SessionFile::read() {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes) return std::nullopt;
    const QByteArray bytes = file.readAll();
    try {
        const nlohmann::ordered_json json = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size());
        // A missing version reads as 0 and is rejected; a version that is not a number makes
        // value() throw, which the catch turns into none.
        if (!json.is_object() || json.value("version", 0) != formatVersion) return std::nullopt;
        Session session;
        const auto files = json.find("files");
        if (files == json.end() || !files->is_array()) return std::nullopt;
        for (const auto& entry : *files) {
            if (!entry.is_object() || !entry.contains("path") || !entry.at("path").is_string()) continue;
            SessionEntry e;
            e.path = QString::fromStdString(entry.at("path").get<std::string>());
            if (e.path.isEmpty() || !QDir::isAbsolutePath(e.path)) continue;
            const auto page = entry.find("page");
            // Clamped, so a page of -3 reads as 1; a missing or non-integer page keeps the default
            // 1.
            if (page != entry.end() && page->is_number_integer())
                e.page = int(std::clamp<qint64>(page->get<qint64>(), 1, std::numeric_limits<int>::max()));
            session.files.append(e);
        }
        const auto active = json.find("active");
        if (active != json.end() && active->is_number_integer()) {
            const qint64 index = active->get<qint64>();
            // Checked against the entries kept after skipping, so an out-of-range or null value
            // leaves active empty.
            if (index >= 0 && index < session.files.size()) session.active = int(index);
        }
        return session;
    } catch (...) {
        return std::nullopt;
    }
}

void SessionFile::write(const Session& session) {
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const SessionEntry& entry : session.files)
        files.push_back({{"path", entry.path.toStdString()}, {"page", entry.page}});
    nlohmann::ordered_json json;
    json["version"] = formatVersion;
    json["files"] = files;
    json["active"] = session.active ? nlohmann::ordered_json(*session.active) : nlohmann::ordered_json(nullptr);
    const std::string text = json.dump(2);
    if (!QDir().mkpath(defaultSupportDirectory())) return;
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(text.data(), qint64(text.size()));
    // commit() replaces the old file only when every write succeeded; otherwise the old file stays
    // whole.
    file.commit();
}

}  // namespace vellumor
