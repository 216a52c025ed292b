#include "platform/default_pdf_app.h"

#include <QCoroProcess>
#include <QProcess>
#include <QStandardPaths>
#include <memory>
#include <optional>

#include "services/native_pdf_service.h"

namespace vellumor {

namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Runs xdg-mime with an argument list (never a shell); its standard output,
// or none when it is missing, fails or takes longer than the limit.
QCoro::Task<std::optional<QByteArray>> runXdgMime(QStringList arguments) {
    const std::optional<QString> program = NativePdfService::_toolPath(QStringLiteral("xdg-mime"));
    if (!program) co_return std::nullopt;
    // Deleted through the event loop: the process may still be delivering
    // the signal this coroutine resumes from.
    std::unique_ptr<QProcess, DeleteLater> process(new QProcess);
    process->setProgram(*program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(QIODevice::ReadOnly);
    const bool finished = co_await qCoro(process.get()).waitForFinished(DefaultPdfApp::timeoutMs);
    if (!finished) {
        process->kill();
        process->waitForFinished(1000);
        co_return std::nullopt;
    }
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) co_return std::nullopt;
    co_return process->readAllStandardOutput();
}

}  // namespace

bool DefaultPdfApp::available() {
    return !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopEntry()).isEmpty() &&
           NativePdfService::_toolPath(QStringLiteral("xdg-mime")).has_value();
}

QCoro::Task<bool> DefaultPdfApp::isDefault() {
    const QStringList arguments{QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/pdf")};
    const std::optional<QByteArray> output = co_await runXdgMime(arguments);
    co_return output && QString::fromUtf8(output->trimmed()) == desktopEntry();
}

QCoro::Task<bool> DefaultPdfApp::makeDefault() {
    const QStringList arguments{QStringLiteral("default"), desktopEntry(), QStringLiteral("application/pdf")};
    const std::optional<QByteArray> output = co_await runXdgMime(arguments);
    co_return output.has_value();
}

}  // namespace vellumor
