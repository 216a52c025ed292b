#pragma once
// The files open when the program last ran, so the next start can reopen
// them: "session.json" in the support folder,
// {"version":1,"files":[{"path":"/a.pdf","page":3}],"active":0}. Like the
// other settings files it is best effort: a read or write failure is silent.
#include <QList>
#include <QString>
#include <optional>

namespace vellumor {

struct SessionEntry {
    QString path;
    int page = 1;  // 1-based
    bool operator==(const SessionEntry&) const = default;
};

struct Session {
    QList<SessionEntry> files;  // in tab order
    std::optional<int> active;  // index into files; none when the active tab had no file
    bool operator==(const Session&) const = default;
};

class SessionFile {
public:
    static QString path();
    // The recorded session; none when there is no file or it cannot be read.
    static std::optional<Session> read();
    // Replaces the file whole (or leaves it as it was).
    static void write(const Session& session);
};

}  // namespace vellumor
