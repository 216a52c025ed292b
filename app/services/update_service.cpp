/*
 * Reads the release feed. A check fetches the JSON over HTTPS with caps on time and size, and
 * reads this platform's member into an AppRelease. It keeps that release as `latest` only when its
 * version beats the running one and its link is https. checkWithOutcome owns the shared state and
 * the order of the signals; _fetch only turns the network result into a release or one failure
 * reason. Callers who arrive during a check join it through checkFinished.
 */
#include "services/update_service.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "services/user_error.h"

namespace vellumor {

namespace {

// Deleter for unique_ptr that hands the object to the event loop instead of deleting it at once.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// A text field: missing or null counts as "", anything but a string fails.
QString textField(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (!it->is_string()) throw UserError(UpdateReasons::unreadable());
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

std::optional<qint64> sizeField(const nlohmann::json& object) {
    const auto it = object.find("sizeBytes");
    if (it == object.end() || it->is_null()) return std::nullopt;
    // Signed integers pass as they are, negatives included; sizeLabel shows nothing for those.
    if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<qint64>();
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        // Unsigned values above 2^63 − 1 become no size rather than wrapping to a negative number.
        if (value > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(value);
    }
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // Doubles at or beyond 2^63 do not fit; the fraction is dropped.
        if (!(value > -9.2233720368547758e18 && value < 9.2233720368547758e18)) return std::nullopt;
        return qint64(value);
    }
    throw UserError(UpdateReasons::unreadable());
}

}  // namespace

// --- AppRelease ---------------------------------------------------------------------------

AppRelease AppRelease::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) throw UserError(UpdateReasons::unreadable());
    AppRelease release;
    release.version = textField(object, "version");
    release.url = textField(object, "url");
    release.notes = textField(object, "notes");
    release.sizeBytes = sizeField(object);
    return release;
}

QString AppRelease::sizeLabel() const {
    // Divides by 1000 twice, not 1024: 48213000 bytes gives 48.213, printed as "48.2 MB"; a
    // missing, zero or negative size gives an empty label.
    if (!sizeBytes || *sizeBytes <= 0) return {};
    // QString::number never uses the user's locale: always "48.2".
    return QString::number(double(*sizeBytes) / 1000.0 / 1000.0, 'f', 1) + QStringLiteral(" MB");
}

bool AppRelease::hasSafeLink() const {
    // StrictMode makes a malformed address invalid rather than repairing it; a relative path, an
    // http link, or an https link without a host is refused.
    const QUrl link(url, QUrl::StrictMode);
    return link.isValid() && !link.isRelative() && link.scheme() == QLatin1String("https") && !link.host().isEmpty();
}

// --- Versions -----------------------------------------------------------------------------

QList<qint64> UpdateService::_parts(const QString& version) {
    // Build metadata after "+" is ignored, so "1.3.0+git5" reads as [1, 3, 0].
    const QString core = version.section(QLatin1Char('+'), 0, 0).trimmed();
    QList<qint64> parts;
    if (core.isEmpty()) return parts;
    constexpr qint64 maxPart = std::numeric_limits<qint64>::max();
    // Every "." yields one part, empty ones included: "1..2" is [1, 0, 2], and "v2.10rc1" is [2,
    // 10], because letters before the digits are skipped and those after them end the segment.
    for (const QString& segment : core.split(QLatin1Char('.'))) {
        qint64 value = 0;
        bool inDigits = false;
        for (const QChar c : segment) {
            const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (!digit) {
                if (inDigits) break;  // only the first run of digits counts
                continue;
            }
            inDigits = true;
            const int d = c.unicode() - '0';
            // Saturates at the qint64 maximum instead of overflowing; the test asks whether value
            // * 10 + d would exceed it.
            value = value > (maxPart - d) / 10 ? maxPart : value * 10 + d;
        }
        parts.append(value);
    }
    return parts;
}

bool UpdateService::isNewer(const QString& candidate, const QString& current) {
    const QList<qint64> a = _parts(candidate);
    if (a.isEmpty()) return false;
    const QList<qint64> b = _parts(current);
    const qsizetype length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        // Missing parts count as 0, so "1.3" and "1.3.0" are equal and neither is newer; "1.10"
        // beats "1.9" because parts compare as numbers.
        const qint64 x = a.value(i, 0);
        const qint64 y = b.value(i, 0);
        if (x != y) return x > y;
    }
    return false;
}

QString UpdateService::platformKey() {
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

// --- The service --------------------------------------------------------------------------

UpdateService::UpdateService(QUrl feedUrl, QString currentVersion, QObject* parent)
    : QObject(parent), _feedUrl(std::move(feedUrl)), _currentVersion(std::move(currentVersion)),
      _clock([] { return QDateTime::currentDateTimeUtc(); }) {}

UpdateService::~UpdateService() = default;

void UpdateService::_setChecking(bool checking) {
    if (_checking == checking) return;
    _checking = checking;
    emit checkingChanged(checking);
}

QCoro::Task<std::optional<AppRelease>> UpdateService::check(bool force) {
    const Outcome outcome = co_await checkWithOutcome(force);
    co_return outcome.latest;
}

QCoro::Task<UpdateService::Outcome> UpdateService::checkWithOutcome(bool force) {
    // The service may be deleted while the coroutine is suspended, so each resume checks this
    // pointer before touching members.
    QPointer<UpdateService> self(this);
    if (_checking) {
        // One request at a time: wait for the running one and share its result.
        co_await qCoro(this, &UpdateService::checkFinished);
        if (!self) co_return Outcome{};
        co_return Outcome{_latest, _lastFailure};
    }
    const QDateTime now = _clock();
    // Only successes set `_lastCheckTime`, so a failure never delays the next try; a throttled
    // answer reports no failure, even when `_lastFailure` holds one.
    if (!force && _lastCheckTime && _lastCheckTime->secsTo(now) < recheckAfterSeconds)
        co_return Outcome{_latest, std::nullopt};

    _setChecking(true);
    const Fetched fetched = co_await _fetch();
    if (!self) co_return Outcome{};
    if (fetched.release) {
        _lastCheckTime = _clock();
        const AppRelease& release = *fetched.release;
        // An older or equal version, or a link that is not https, clears any release remembered
        // from an earlier check.
        if (isNewer(release.version, _currentVersion) && release.hasSafeLink())
            _latest = release;
        else
            _latest.reset();
        _lastFailure.reset();
    } else {
        _lastFailure = fetched.failure;
    }
    // The outcome is copied before the signals, because a slot on either signal may start another
    // check and change these members.
    const Outcome outcome{_latest, _lastFailure};
    _setChecking(false);
    emit checkFinished();
    co_return outcome;
}

QCoro::Task<UpdateService::Fetched> UpdateService::_fetch() {
    // A fresh client per check, closed with it whatever happens. It goes
    // through the event loop: the reply is still delivering its signals when
    // this check ends.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> network(new QNetworkAccessManager);
    QNetworkRequest request(_feedUrl);
    // Redirects are followed only while they do not step down from https to http; a step down ends
    // in InsecureRedirectError, which is reported as unreachable.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    if (!_extraCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(_extraCertificates);
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = network->get(request);

    bool timedOut = false;
    bool certificateRefused = false;
    bool tooLarge = false;
    QTimer headersTimer;
    headersTimer.setSingleShot(true);
    QTimer totalTimer;
    totalTimer.setSingleShot(true);
    // Both timers abort the reply and set `timedOut`. The classification below tests that flag
    // first, because an aborted reply reports only a cancelled operation.
    QObject::connect(&headersTimer, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(&totalTimer, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    // Once headers arrive, the headers timer stops. A Content-Length above maxBodyBytes aborts the
    // request, and a missing header reads as 0.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, &headersTimer, &tooLarge] {
        headersTimer.stop();
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > maxBodyBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    // Catches a body with no Content-Length, or a false one, as soon as more than maxBodyBytes
    // have arrived.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64) {
        if (received > maxBodyBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    // TLS errors are never ignored; they are only remembered for the message.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&certificateRefused](const QList<QSslError>&) { certificateRefused = true; });
    headersTimer.start(_headersTimeoutMs);
    totalTimer.start(_totalTimeoutMs);

    // A reply that has already finished will not emit finished again, so it is not awaited.
    if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
    headersTimer.stop();
    totalTimer.stop();
    // The watchers above refer to this frame; none may outlive it.
    QObject::disconnect(reply, nullptr, reply, nullptr);
    // Go on from the event loop rather than inside the reply's own signal:
    // whoever awaits the check may open a modal dialog next.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    Fetched result;
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Order matters: timeouts, refused certificates and oversize bodies are tested before the
    // generic network error that each of them also produces.
    if (timedOut) {
        result.failure = UpdateReasons::timedOut();
    } else if (certificateRefused || error == QNetworkReply::SslHandshakeFailedError) {
        result.failure = UpdateReasons::certificate();
    } else if (tooLarge) {
        result.failure = UpdateReasons::unreadable();
    } else if (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError) {
        result.failure = UpdateReasons::unreachable();
    } else if (status.isValid() && status.toInt() != 200) {
        result.failure = UpdateReasons::status(status.toInt());
    } else if (error != QNetworkReply::NoError || !status.isValid()) {
        result.failure = UpdateReasons::unreachable();
    } else {
        // Reading one byte past the cap tells a body of exactly 1 MiB from a longer one.
        const QByteArray body = reply->read(maxBodyBytes + 1);
        if (body.size() > maxBodyBytes) {
            result.failure = UpdateReasons::unreadable();
        } else {
            try {
                const nlohmann::json feed = nlohmann::json::parse(body.constData(), body.constData() + body.size());
                const std::string key = platformKey().toStdString();
                if (!feed.is_object() || !feed.contains(key) || !feed.at(key).is_object())
                    throw UserError(UpdateReasons::unreadable());
                result.release = AppRelease::fromJson(feed.at(key));
            } catch (...) {
                result.failure = UpdateReasons::unreadable();
            }
        }
    }
    co_return result;
}

}  // namespace vellumor
