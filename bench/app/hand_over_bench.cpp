// A second launch of the program handing one file to the running window,
// from start to exit, next to `vellumor-pdf --help` (a Qt program that builds
// no window) started the same way in the same run. The hand-over builds no
// window either, so it should cost at most about twice the plain start.
// Run: build/bench/vellumor_app_bench --benchmark_filter=HandOver
// Wall-clock times: the work happens in child processes.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include "support/pdf_factory.h"

namespace {

struct RunningProgram {
    QTemporaryDir scratch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess first;
    QString document;
    bool ready = false;

    RunningProgram() {
        const QString runtime = scratch.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(scratch.filePath(QStringLiteral("appdata")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("APPDATA"), scratch.filePath(QStringLiteral("appdata")));
        document = scratch.filePath(QStringLiteral("one.pdf"));
        QFile file(document);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(testing_support::makeNumberedPdf(1));
        file.close();
        first.setProcessEnvironment(environment);
        first.start(QStringLiteral(VELLUMOR_HOST_PROGRAM), {});
        const QString socket = QDir(runtime).filePath(QStringLiteral("vellumor.socket"));
        ready = first.waitForStarted(10000) && QTest::qWaitFor([&] {
            QLocalSocket probe;
            probe.connectToServer(socket);
            return probe.waitForConnected(100);
        }, 30000);
    }
    ~RunningProgram() {
        first.terminate();
        if (!first.waitForFinished(5000)) first.kill();
        first.waitForFinished(5000);
    }
};

// Runs the program to its end and reports the wall-clock time.
bool timeRun(benchmark::State& state, const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return false;
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    return true;
}

void HandOverToRunningWindow(benchmark::State& state) {
    RunningProgram running;
    if (!running.ready) {
        state.SkipWithError("the first instance did not start listening");
        return;
    }
    for (auto _ : state)
        if (!timeRun(state, QStringLiteral(VELLUMOR_HOST_PROGRAM), {running.document}, running.environment)) {
            state.SkipWithError("the second launch did not hand over and exit 0");
            return;
        }
}

void HandOverBaselinePdfToolHelp(benchmark::State& state) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto _ : state)
        if (!timeRun(state, QStringLiteral(VELLUMOR_PDF_TOOL), {QStringLiteral("--help")}, environment)) {
            state.SkipWithError("vellumor-pdf --help failed");
            return;
        }
}

}  // namespace

BENCHMARK(HandOverToRunningWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(HandOverBaselinePdfToolHelp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
