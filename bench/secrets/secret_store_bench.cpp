// The cost of keeping secrets through SecretStore and the host's credentials
// channel (codec, worker thread, hop back to the UI thread), against the same
// keyring calls made directly with libsecret, in one run and one keyring
// session. Goal: the channel takes at most 1.3 times as long.
//
// Run inside a D-Bus session with an unlocked keyring, for example:
//   dbus-run-session -- sh -c 'printf %s pw | gnome-keyring-daemon --unlock --components=secrets;
//                              build/bench/vellumor_secret_bench'
#include <QCoreApplication>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

#include "channel/binary_messenger.h"
#include "host/credentials_channel.h"
#include "secrets/direct_keyring.h"
#include "services/secret_store.h"
#include "support/await.h"

using testing_support::await;
using vellumor::SecretStore;

namespace {

constexpr int kCycles = 200;
const QString kService = QStringLiteral("Vellumor Bench");
const QString kSecret = QStringLiteral("sk-bench-pässwörd-0123456789abcdef");

QString uniqueName() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

void BM_SecretStoreThroughChannel(benchmark::State& state) {
    channel::BinaryMessenger hostEnd, appEnd;
    channel::BinaryMessenger::join(&hostEnd, &appEnd);
    auto credentials = host::registerCredentialsChannel(&hostEnd);
    SecretStore::setMessenger(&appEnd);
    const QString name = uniqueName();
    for (auto _ : state) {
        for (int i = 0; i < kCycles; ++i) {
            await(SecretStore::write(name, QStringLiteral("bench"), kSecret, kService));
            if (await(SecretStore::read(name, kService)) != kSecret) state.SkipWithError("the secret did not read back");
            await(SecretStore::remove(name, kService));
        }
    }
    SecretStore::setMessenger(nullptr);
    state.counters["cycles"] = kCycles;
}
BENCHMARK(BM_SecretStoreThroughChannel)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_LibsecretDirect(benchmark::State& state) {
    const std::string account = (kService + u'/' + uniqueName()).toStdString();
    const std::string secret = kSecret.toStdString();
    for (auto _ : state) {
        for (int i = 0; i < kCycles; ++i)
            if (!bench_support::directKeyringCycle(account, secret)) state.SkipWithError("a direct call failed");
    }
    state.counters["cycles"] = kCycles;
}
BENCHMARK(BM_LibsecretDirect)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Prints as usual and keeps each benchmark's time per iteration for the verdict.
class VerdictReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    {
        channel::BinaryMessenger hostEnd, appEnd;
        channel::BinaryMessenger::join(&hostEnd, &appEnd);
        auto credentials = host::registerCredentialsChannel(&hostEnd);
        SecretStore::setMessenger(&appEnd);
        const bool available = await(SecretStore::isAvailable());
        SecretStore::setMessenger(nullptr);
        if (!available) {
            std::fprintf(stderr,
                         "No Secret Service answers on the session bus: start one (GNOME Keyring, unlocked) and run "
                         "this again; the comment at the top of bench/secrets/secret_store_bench.cpp shows how.\n");
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    VerdictReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto timeOf = [&](const std::string& prefix) {
        for (const auto& [name, time] : reporter.times)
            if (name.rfind(prefix, 0) == 0) return time;
        return 0.0;
    };
    const double channel = timeOf("BM_SecretStoreThroughChannel");
    const double direct = timeOf("BM_LibsecretDirect");
    if (channel <= 0 || direct <= 0) return 0;  // filtered out or failed: nothing to compare
    const double ratio = channel / direct;
    std::printf("%d write/read/delete cycles: channel %.0f ms, libsecret directly %.0f ms, ratio %.2f (goal at most "
                "1.30): %s\n",
                kCycles, channel, direct, ratio, ratio <= 1.3 ? "met" : "NOT met");
    return 0;
}
