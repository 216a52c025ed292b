// Cost of one method-channel round trip (encode, queue, decode, reply).
#include <QCoroTask>
#include <benchmark/benchmark.h>

#include "channel/method_channel.h"

static void BM_MethodChannelRoundTrip(benchmark::State& state) {
    channel::BinaryMessenger messenger;
    channel::MethodChannel host(QStringLiteral("vellumor/bench"), &messenger);
    channel::MethodChannel app(QStringLiteral("vellumor/bench"), &messenger);
    // The host replies with the call's own arguments, so each round trip carries the map in both
    // directions.
    host.setMethodCallHandler([](const channel::MethodCall& call, std::unique_ptr<channel::MethodResult> result) {
        result->success(call.arguments);
    });
    const QVariantMap arguments{{QStringLiteral("account"), QStringLiteral("Vellumor AI/openai")},
                                {QStringLiteral("secret"), QString(64, QLatin1Char('x'))}};
    // waitFor drives the call to its reply before the next iteration, so each timed step is one
    // whole round trip.
    for (auto _ : state) benchmark::DoNotOptimize(QCoro::waitFor(app.invokeMethod(QStringLiteral("echo"), arguments)));
}
BENCHMARK(BM_MethodChannelRoundTrip);
