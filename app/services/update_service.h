#pragma once
// The update check: a small JSON feed published with each release says which
// version is current for each platform. The program only reads it and offers
// the release's download link; nothing else is downloaded or installed.
//
// Feed: {"linux": {"version": "1.3.0", "url": "https://…", "notes": "…",
// "sizeBytes": 48213000, "publishedAt": "…"}, "windows": {…}}. The feed is
// network input: its body is capped, a wrong type fails the whole check, and
// a release is offered only with an absolute https link.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vellumor {

struct AppRelease {
    QString version;
    QString url;
    QString notes;
    std::optional<qint64> sizeBytes;

    // Reads one platform's member of the feed. Missing or null texts count
    // as ""; a fractional size loses its fraction, a size beyond 64 bits is
    // no size. Throws UserError when a field has the wrong type.
    static AppRelease fromJson(const nlohmann::json& object);
    // "48.2 MB" (decimal megabytes, one decimal, always a point); empty
    // without a positive size.
    QString sizeLabel() const;
    // Whether `url` is an absolute https address with a host, the only kind of
    // link the program opens.
    bool hasSafeLink() const;
};

// Why a check failed, in the words shown to the user.
struct UpdateReasons {
    static QString unreachable() { return QStringLiteral("The update server could not be reached."); }
    static QString timedOut() { return QStringLiteral("The update server did not answer in time."); }
    static QString certificate() { return QStringLiteral("The update server's certificate could not be verified."); }
    static QString status(int code) { return QStringLiteral("The update server answered HTTP %1.").arg(code); }
    static QString unreadable() { return QStringLiteral("The update information could not be read."); }
};

class UpdateService : public QObject {
    Q_OBJECT
public:
    // What a check ended with: the newer release known afterwards, and the
    // reason when this check (or the one it waited for) failed.
    struct Outcome {
        std::optional<AppRelease> latest;
        std::optional<QString> failure;
    };

    // Checks are at least this far apart unless forced.
    static constexpr qint64 recheckAfterSeconds = 20 * 3600;
    static constexpr qint64 maxBodyBytes = 1024 * 1024;

    UpdateService(QUrl feedUrl, QString currentVersion, QObject* parent = nullptr);
    ~UpdateService() override;

    const QUrl& feedUrl() const { return _feedUrl; }
    const QString& currentVersion() const { return _currentVersion; }
    const std::optional<AppRelease>& latest() const { return _latest; }
    // UTC time of the last successful check.
    const std::optional<QDateTime>& lastCheckTime() const { return _lastCheckTime; }
    bool checking() const { return _checking; }

    // The newer release, or none. A check asked for while one runs waits for
    // that one (one request); a non-forced check within 20 hours of the last
    // successful one answers from memory. A failed check keeps `latest`.
    QCoro::Task<std::optional<AppRelease>> check(bool force = false);
    QCoro::Task<Outcome> checkWithOutcome(bool force = false);

    static bool isNewer(const QString& candidate, const QString& current);
    // The numbers of a version: the text before "+", split at ".", each
    // segment read from its first run of digits (0 without one; too long a
    // run saturates).
    static QList<qint64> _parts(const QString& version);

    // The feed member this platform reads: "linux" or "windows".
    static QString platformKey();

    // --- Settings for tests ---------------------------------------------------------
    void setClock(std::function<QDateTime()> clock) { _clock = std::move(clock); }
    // Time to the response headers, and time for the whole answer.
    void setTimeouts(int headersMs, int totalMs) {
        _headersTimeoutMs = headersMs;
        _totalTimeoutMs = totalMs;
    }
    // Certificates trusted in addition to the system's (a test server's own).
    void addTrustedCertificates(QList<QSslCertificate> certificates) { _extraCertificates += certificates; }

signals:
    void checkingChanged(bool checking);
    // A check ended (after checkingChanged(false)).
    void checkFinished();

private:
    struct Fetched {
        std::optional<AppRelease> release;
        QString failure;  // one of UpdateReasons when there is no release
    };
    // The release the feed names for this platform.
    QCoro::Task<Fetched> _fetch();
    void _setChecking(bool checking);

    QUrl _feedUrl;
    QString _currentVersion;
    std::optional<AppRelease> _latest;
    std::optional<QDateTime> _lastCheckTime;
    bool _checking = false;
    std::optional<QString> _lastFailure;
    std::function<QDateTime()> _clock;
    int _headersTimeoutMs = 8000;
    int _totalTimeoutMs = 15000;
    QList<QSslCertificate> _extraCertificates;
};

}  // namespace vellumor
