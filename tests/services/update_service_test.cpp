// The update check against a scripted feed on 127.0.0.1: which releases are
// offered, how each kind of failure is named while the last known release
// stays, one request for overlapping checks, the 20-hour pause, and a server
// whose certificate is not trusted.
#include <QLocale>
#include <QSslConfiguration>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/update_service.h"
#include "services/user_error.h"
#include "support/await.h"
#include "support/fake_http_server.h"

using namespace vellumor;
using testing_support::FakeHttpServer;
using testing_support::ScriptedResponse;

namespace {

// The feed is an object keyed by platform holding one release. ordered_json keeps the key order of
// the literal. The notes carry surrounding spaces so tests can see them trimmed.
QByteArray feed(const QString& version, const QString& url = QStringLiteral("https://downloads.example/v.tar.gz"),
                const char* platform = "linux") {
    nlohmann::ordered_json release = {{"version", version.toStdString()},
                                      {"url", url.toStdString()},
                                      {"notes", "  Faster opening.\nFewer crashes.  "},
                                      {"sizeBytes", 48213000}};
    nlohmann::ordered_json whole = {{platform, release}};
    return QByteArray::fromStdString(whole.dump());
}

// The service reads time only through the clock lambda, which captures this, so a test moves time
// by assigning to now. The current version is 1.2.4+8.
struct UpdateServiceTest : ::testing::Test {
    FakeHttpServer server;
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    std::unique_ptr<UpdateService> service;

    void SetUp() override {
        ASSERT_TRUE(server.listen());
        service = std::make_unique<UpdateService>(server.url(QStringLiteral("/appcast.json")), QStringLiteral("1.2.4+8"));
        service->setClock([this] { return now; });
        // The second value is the overall limit, as the later test that raises only the first
        // shows.
        service->setTimeouts(300, 600);
    }

    // Forced by default, so the 20-hour pause never skips the request unless a test asks for that.
    UpdateService::Outcome check(bool force = true) { return testing_support::await(service->checkWithOutcome(force)); }

    // A successful check that leaves 1.3.0 as the known newer release.
    void knowNewerRelease() {
        server.enqueue(ScriptedResponse::json(feed(QStringLiteral("1.3.0"))));
        // Leaves a known release, so later tests can check whether a check keeps it or clears it.
        ASSERT_TRUE(check().latest.has_value());
    }
};

}  // namespace

// Each dot-separated segment counts as its first run of digits, or 0 if it has none. Anything
// after + is cut before splitting, and missing segments read as 0, so 1.3 equals 1.3.0 and
// 1.2.4-beta equals 1.2.4. Overlong runs saturate at 9223372036854775807: that still beats …806,
// but two saturated runs tie and the next segment decides.
TEST(UpdateVersions, ComparesSegmentByFirstRunOfDigits) {
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"1.2.10", "1.2.9", true},
        {"1.3", "1.3.0", false},
        {"2.0.0+1", "2.0.0+9", false},
        {"", "1.0", false},
        {"  ", "", false},
        {"1.2.4", "", true},
        {"1.2.4-beta", "1.2.4", false},
        // Gluing all digits together would read "4-rc10" as 410 and beat 1.2.5.
        {"1.2.4-rc10", "1.2.5", false},
        {"1.2.5", "1.2.4-rc10", true},
        {"v2.0", "1.9", true},
        {"beta", "0.0.1", false},
        // Runs too long for 64 bits saturate instead of wrapping round to small numbers.
        {"99999999999999999999999.0", "9223372036854775806.0", true},
        {"99999999999999999999999.1", "99999999999999999999999.0", true},
        {"99999999999999999999999", "99999999999999999999998", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateService::isNewer(QString::fromUtf8(c.candidate), QString::fromUtf8(c.current)), c.newer)
            << c.candidate << " vs " << c.current;
    // "v1" gives 1 and "4-rc10" gives 4. "beta" gives 0 because +77 was cut first; otherwise that
    // segment would read 77.
    EXPECT_EQ(UpdateService::_parts(QStringLiteral("v1.4-rc10.beta+77")), (QList<qint64>{1, 4, 0}));
}

// The version is trimmed, null notes become empty, and a fractional size is truncated. An empty
// object gives empty fields and no size. A field of the wrong type, or a non-object root, throws
// UserError.
TEST(UpdateRelease, ReadsFieldsAndRefusesWrongTypes) {
    const AppRelease full = AppRelease::fromJson(nlohmann::json::parse(
        R"({"version":" 1.3.0 ","url":"https://x.example/a","notes":null,"sizeBytes":48213000.9,"publishedAt":"x"})"));
    EXPECT_EQ(full.version, QStringLiteral("1.3.0"));
    EXPECT_EQ(full.notes, QString());
    EXPECT_EQ(full.sizeBytes, 48213000);

    const AppRelease empty = AppRelease::fromJson(nlohmann::json::parse("{}"));
    EXPECT_TRUE(empty.version.isEmpty());
    EXPECT_TRUE(empty.url.isEmpty());
    EXPECT_FALSE(empty.sizeBytes.has_value());

    for (const char* wrong : {R"({"version":130})", R"({"url":["https://x"]})", R"({"notes":true})",
                              R"({"sizeBytes":"48213000"})", R"([1,2])"})
        EXPECT_THROW(AppRelease::fromJson(nlohmann::json::parse(wrong)), UserError) << wrong;
}

// The size is shown in decimal megabytes with one digit after the point: 48213000 gives 48.2, and
// 999999999999 rounds up to 1000000.0. Zero, negative, missing and out-of-range sizes (1e30, 2^64
// − 1) give no label. Under a German default locale the point stays, so the label ignores the
// locale.
TEST(UpdateRelease, SizeLabel) {
    struct Case {
        const char* json;
        const char* label;
    };
    const Case cases[] = {
        {R"({"sizeBytes":48213000})", "48.2 MB"},
        {R"({"sizeBytes":999999999999})", "1000000.0 MB"},
        {R"({"sizeBytes":0})", ""},
        {R"({"sizeBytes":-5})", ""},
        {R"({})", ""},
        {R"({"sizeBytes":1e30})", ""},
        {R"({"sizeBytes":18446744073709551615})", ""},
    };
    // The default locale is saved and restored at the end, so later tests format numbers as
    // before.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // a decimal comma locale
    for (const Case& c : cases)
        EXPECT_EQ(AppRelease::fromJson(nlohmann::json::parse(c.json)).sizeLabel(), QString::fromUtf8(c.label))
            << c.json;
    QLocale::setDefault(saved);
}

// With no earlier check, even an unforced check asks the server once. The offer's notes come back
// trimmed, and the check time is the fixed clock value, in UTC.
TEST_F(UpdateServiceTest, OffersANewerReleaseWithAnHttpsLink) {
    server.enqueue(ScriptedResponse::json(feed(QStringLiteral("1.3.0"))));
    const UpdateService::Outcome outcome = check(false);
    ASSERT_TRUE(outcome.latest.has_value());
    EXPECT_FALSE(outcome.failure.has_value());
    EXPECT_EQ(outcome.latest->version, QStringLiteral("1.3.0"));
    EXPECT_EQ(outcome.latest->notes, QStringLiteral("Faster opening.\nFewer crashes."));
    EXPECT_EQ(service->latest()->url, QStringLiteral("https://downloads.example/v.tar.gz"));
    ASSERT_TRUE(service->lastCheckTime().has_value());
    EXPECT_EQ(*service->lastCheckTime(), now);
    EXPECT_EQ(service->lastCheckTime()->timeSpec(), Qt::UTC);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().at(0).method, QByteArray("GET"));
    EXPECT_EQ(server.requests().at(0).target, QByteArray("/appcast.json"));
    EXPECT_FALSE(service->checking());
}

// Each case first sets up a known newer release. A version that is not newer, or a link that is
// not https with a host, then clears it, without any failure being reported.
TEST_F(UpdateServiceTest, NoOfferForOlderVersionsOrUnsafeLinks) {
    struct Case {
        const char* version;
        const char* url;
    };
    const Case cases[] = {
        {"1.2.4", "https://downloads.example/v"},
        {"1.2.3", "https://downloads.example/v"},
        {"1.3.0", ""},
        {"1.3.0", "http://downloads.example/v"},
        {"1.3.0", "file:///etc/passwd"},
        {"1.3.0", "javascript:alert(1)"},
        {"1.3.0", "smb://server/share/v"},
        {"1.3.0", "/relative/v"},
        {"1.3.0", "https:///no-host"},
    };
    for (const Case& c : cases) {
        knowNewerRelease();
        server.enqueue(ScriptedResponse::json(feed(QString::fromUtf8(c.version), QString::fromUtf8(c.url))));
        const UpdateService::Outcome outcome = check();
        EXPECT_FALSE(outcome.latest.has_value()) << c.version << " " << c.url;
        EXPECT_FALSE(outcome.failure.has_value()) << c.version << " " << c.url;
        EXPECT_FALSE(service->latest().has_value());
    }
}

TEST_F(UpdateServiceTest, FailuresAreNamedAndKeepTheKnownRelease) {
    QByteArray huge = feed(QStringLiteral("9.0.0"));
    // Inserting before the final two closing braces adds a 2 MiB string field inside the release.
    // The body stays valid JSON but is too large to be accepted.
    huge.insert(huge.size() - 2, QByteArray(",\"padding\":\"") + QByteArray(2 * 1024 * 1024, 'x') + "\"");
    // The same body is sent raw with no Content-Length, so its size can only be found out while
    // reading.
    ScriptedResponse hugeUnannounced = ScriptedResponse::rawBytes("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + huge);
    struct Case {
        const char* what;
        ScriptedResponse response;
        QString reason;
    };
    const Case cases[] = {
        {"404", ScriptedResponse::text("missing", 404), UpdateReasons::status(404)},
        {"500", ScriptedResponse::text("broken", 500), UpdateReasons::status(500)},
        {"malformed", ScriptedResponse::json("{\"linux\": {\"version\": "), UpdateReasons::unreadable()},
        {"not an object", ScriptedResponse::json("[1]"), UpdateReasons::unreadable()},
        {"no linux member", ScriptedResponse::json(feed(QStringLiteral("9.0.0"), QStringLiteral("https://x.example/"),
                                                        "windows")),
         UpdateReasons::unreadable()},
        {"wrong type", ScriptedResponse::json(R"({"linux":{"version":9}})"), UpdateReasons::unreadable()},
        {"2 MiB announced", ScriptedResponse::json(huge), UpdateReasons::unreadable()},
        {"2 MiB unannounced", hugeUnannounced, UpdateReasons::unreadable()},
        {"never answers", ScriptedResponse::stall(), UpdateReasons::timedOut()},
        {"drops the connection", ScriptedResponse::drop(), UpdateReasons::unreachable()},
    };
    // Qt sends a request again once when the connection drops before an
    // answer, so a dropping server drops every request.
    server.setFallback(ScriptedResponse::drop());
    // The clock moves 60 seconds after each known release, so a failed check that wrongly counted
    // as success would change lastCheckTime. Each failure must keep both the release and the time
    // of the last good check.
    for (const Case& c : cases) {
        knowNewerRelease();
        const QDateTime checkedAt = *service->lastCheckTime();
        now = now.addSecs(60);
        server.enqueue(c.response);
        const UpdateService::Outcome outcome = check();
        EXPECT_EQ(outcome.failure.value_or(QStringLiteral("(none)")), c.reason) << c.what;
        ASSERT_TRUE(outcome.latest.has_value()) << c.what;
        EXPECT_EQ(outcome.latest->version, QStringLiteral("1.3.0")) << c.what;
        EXPECT_EQ(*service->lastCheckTime(), checkedAt) << c.what;
        EXPECT_FALSE(service->checking()) << c.what;
    }
}

TEST_F(UpdateServiceTest, HeadersThatComeButABodyThatNeverEndsTimesOut) {
    // The headers arrive, but only part of the announced body follows before the server goes
    // silent.
    server.enqueue(ScriptedResponse::stallAfter("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n{\"linux\":"));
    service->setTimeouts(5000, 400);  // only the overall limit can end it
    EXPECT_EQ(check().failure.value_or(QString()), UpdateReasons::timedOut());
}

TEST_F(UpdateServiceTest, UnreachableServer) {
    // Nothing listens on port 1, so the connection is refused. A service that has never succeeded
    // has no lastCheckTime.
    UpdateService closed(QUrl(QStringLiteral("http://127.0.0.1:1/appcast.json")), QStringLiteral("1.0"));
    const UpdateService::Outcome outcome = testing_support::await(closed.checkWithOutcome(true));
    EXPECT_EQ(outcome.failure.value_or(QString()), UpdateReasons::unreachable());
    EXPECT_FALSE(closed.lastCheckTime().has_value());
}

// The slow answer keeps the first check open while a forced second one starts; both share the
// single request. checking flips on and off once, giving exactly two checkingChanged signals.
TEST_F(UpdateServiceTest, OverlappingChecksShareOneRequest) {
    ScriptedResponse slow = ScriptedResponse::json(feed(QStringLiteral("1.3.0")));
    slow.delayMs = 100;
    server.enqueue(slow);
    int checkingChanges = 0;
    QObject::connect(service.get(), &UpdateService::checkingChanged, [&checkingChanges] { ++checkingChanges; });
    auto first = service->checkWithOutcome(false);
    EXPECT_TRUE(service->checking());
    auto second = service->checkWithOutcome(true);  // even a forced one waits
    const UpdateService::Outcome a = testing_support::await(std::move(first));
    const UpdateService::Outcome b = testing_support::await(std::move(second));
    EXPECT_EQ(server.requestCount(), 1);
    ASSERT_TRUE(a.latest && b.latest);
    EXPECT_EQ(b.latest->version, QStringLiteral("1.3.0"));
    EXPECT_EQ(checkingChanges, 2);
}

// The second check gets the first one's 503 failure without sending another request.
TEST_F(UpdateServiceTest, AnOverlappingCheckSharesTheFailureToo) {
    ScriptedResponse slow = ScriptedResponse::text("no", 503);
    slow.delayMs = 100;
    server.enqueue(slow);
    auto first = service->checkWithOutcome(false);
    auto second = service->checkWithOutcome(true);
    testing_support::await(std::move(first));
    const UpdateService::Outcome waited = testing_support::await(std::move(second));
    EXPECT_EQ(waited.failure.value_or(QString()), UpdateReasons::status(503));
    EXPECT_EQ(server.requestCount(), 1);
}

// The fallback answers every request. An unforced check 19 hours later is served from memory,
// while a forced one always asks. The forced check resets the clock mark, so the pause is counted
// from it: 21 hours later, past 20, an unforced check asks again.
TEST_F(UpdateServiceTest, UnforcedChecksWaitTwentyHours) {
    server.setFallback(ScriptedResponse::json(feed(QStringLiteral("1.3.0"))));
    check(false);
    ASSERT_EQ(server.requestCount(), 1);
    now = now.addSecs(19 * 3600);
    EXPECT_TRUE(check(false).latest.has_value());  // answered from memory
    EXPECT_EQ(server.requestCount(), 1);
    check(true);  // forced: always asks
    EXPECT_EQ(server.requestCount(), 2);
    now = now.addSecs(21 * 3600);
    check(false);
    EXPECT_EQ(server.requestCount(), 3);
}

TEST(UpdateServiceTls, CertificatesAreCheckedAndRedirectsNeverDowngrade) {
    const std::optional<testing_support::SelfSignedCertificate> made = testing_support::makeSelfSignedCertificate();
    // Skipped, not failed, when no certificate can be made in this environment.
    if (!made) GTEST_SKIP() << "openssl could not make a test certificate";
    FakeHttpServer tls;
    ASSERT_TRUE(tls.listenTls(made->certificate, made->key));
    FakeHttpServer plain;
    ASSERT_TRUE(plain.listen());
    plain.setFallback(ScriptedResponse::json(feed(QStringLiteral("1.3.0"))));

    // Not trusted: refused, however good the feed would be.
    tls.setFallback(ScriptedResponse::json(feed(QStringLiteral("1.3.0"))));
    UpdateService untrusted(tls.url(QStringLiteral("/appcast.json")), QStringLiteral("1.0"));
    const UpdateService::Outcome refused = testing_support::await(untrusted.checkWithOutcome(true));
    EXPECT_EQ(refused.failure.value_or(QString()), UpdateReasons::certificate());
    EXPECT_FALSE(refused.latest.has_value());

    // Trusted: the feed is read; a redirect to plain http is not followed.
    UpdateService trusted(tls.url(QStringLiteral("/appcast.json")), QStringLiteral("1.0"));
    trusted.addTrustedCertificates({made->certificate});
    const UpdateService::Outcome read = testing_support::await(trusted.checkWithOutcome(true));
    EXPECT_FALSE(read.failure.has_value()) << read.failure.value_or(QString()).toStdString();
    EXPECT_TRUE(read.latest.has_value());

    // The queued redirect is served before the fallback. It points at the plain server, which must
    // see no request; the check reports unreachable.
    tls.enqueue(ScriptedResponse::redirect(plain.url(QStringLiteral("/appcast.json"))));
    const UpdateService::Outcome downgraded = testing_support::await(trusted.checkWithOutcome(true));
    EXPECT_EQ(downgraded.failure.value_or(QString()), UpdateReasons::unreachable());
    EXPECT_EQ(plain.requestCount(), 0);
}
