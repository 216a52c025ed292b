// vellumor-pdf: subcommand dispatch, --help and the exit code.
#include <QCoreApplication>
#include <QTimer>
#include <exception>

#include "cli.h"

using namespace vellumor;
using namespace vellumor::cli;

namespace {

// The order of the groups sets the order of the help listing, and if two commands share a name,
// the earlier one is the one that runs.
QList<Command> allCommands() {
    return readCommands() + pageCommands() + finishCommands() + toolCommands() + signatureCommands();
}

QString helpText() {
    QString text = QStringLiteral(
        "Usage: vellumor-pdf COMMAND ARGUMENTS\n"
        "\n"
        "The PDF engine of the Vellumor editor. Page numbers are 1-based; LIST is a page range\n"
        "such as \"1-3, 7, 12-\". Exit code 0 on success; on failure 1 and one sentence on\n"
        "standard error.\n"
        "\n"
        "Commands:\n");
    for (const Command& command : allCommands()) {
        text += QStringLiteral("  %1 %2\n      %3\n").arg(command.name, command.usage, command.summary);
    }
    return text;
}

// The whole run: the exit code it ends with.
QCoro::Task<int> run(QStringList tokens) {
    // Running with no arguments prints the help but exits 1, while an explicit help request exits
    // 0.
    if (tokens.isEmpty() || tokens.first() == QStringLiteral("--help") || tokens.first() == QStringLiteral("-h") ||
        tokens.first() == QStringLiteral("help")) {
        printOut(helpText());
        co_return tokens.isEmpty() ? 1 : 0;
    }
    const QString name = tokens.takeFirst();
    try {
        for (const Command& command : allCommands()) {
            if (command.name != name) continue;
            // A --help anywhere after the command name prints that command's usage before any
            // argument parsing, so invalid arguments beside it are never reported.
            if (tokens.contains(QStringLiteral("--help"))) {
                printOut(QStringLiteral("Usage: vellumor-pdf %1 %2\n  %3").arg(command.name, command.usage, command.summary));
                co_return 0;
            }
            const Arguments arguments = parseArguments(command, tokens);
            co_await command.run(arguments);
            co_return 0;
        }
        // Reached only when no command has the given name.
        throw UserError(QStringLiteral("Unknown command %1; vellumor-pdf --help lists the commands.").arg(name));
    } catch (const UserError& error) {
        printError(error.message());
    } catch (const std::exception& error) {
        printError(QString::fromUtf8(error.what()));
    }
    co_return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellumor-pdf"));
    QStringList tokens = QCoreApplication::arguments().mid(1);
    // Stays 1 unless the coroutine finishes and stores its code before the event loop returns.
    int exitCode = 1;
    auto runner = [&]() -> QCoro::Task<> {
        exitCode = co_await run(tokens);
        QCoreApplication::exit(exitCode);
    };
    QCoro::Task<> running;
    // A zero-delay timer starts the coroutine once app.exec is running, so its awaits can be
    // served by the event loop; the task is held in running until main returns.
    QTimer::singleShot(0, [&] { running = runner(); });
    app.exec();
    return exitCode;
}
