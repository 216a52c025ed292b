#pragma once
// vellumor-pdf: the editor's PDF engine as a command-line program. One
// subcommand per operation; files in and out; page numbers are 1-based.
// Exit code 0 on success; on failure 1 and one sentence on standard error.
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "services/user_error.h"

namespace vellumor::cli {

// One parsed command line: the positional arguments and the options, each
// option with every value it was given (a repeated option keeps them all).
struct Arguments {
    QStringList positional;
    QMap<QString, QStringList> values;  // "--text A=1 --text B=2" → {"text": ["A=1", "B=2"]}
    QStringList flags;                  // "--ccw"

    bool flag(const QString& name) const { return flags.contains(name); }
    std::optional<QString> value(const QString& name) const;  // the last one given
    QStringList all(const QString& name) const { return values.value(name); }
};

struct Command {
    QString name;
    QString usage;        // "IN OUT --pages LIST [--ccw]"
    QString summary;      // one line for --help
    int minPositional = 0;
    int maxPositional = 0;  // -1: no upper limit
    QStringList valueOptions;
    QStringList flagOptions;
    std::function<QCoro::Task<>(const Arguments&)> run;
};

// Every subcommand, in the order --help lists them.
QList<Command> readCommands();
QList<Command> pageCommands();
QList<Command> finishCommands();
QList<Command> toolCommands();
QList<Command> signatureCommands();

// Splits argv (after the subcommand) by the command's declared options; fails
// with a usage sentence on anything it does not know.
Arguments parseArguments(const Command& command, const QStringList& tokens);

// --- Shared helpers (all fail with a UserError sentence) ---------------------
QByteArray readInput(const QString& path);
// Replaces path as a whole, or leaves it untouched on failure.
void writeOutput(const QString& path, const QByteArray& bytes);
// The password from a file, or from standard input when spec is "-"; one
// trailing line break is dropped.
QString readPassword(const QString& spec);
QString requireValue(const Arguments& arguments, const QString& option, const QString& commandName);
int parseNumber(const QString& text, const QString& option);
// Page numbers in the page-range syntax ("1-3, 7, 12-"), as 0-based indices.
QList<int> parsePages(const QString& text, int pageCount);
void printOut(const QString& text);
void printError(const QString& text);

}  // namespace vellumor::cli
