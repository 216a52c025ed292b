/*
 * Turns a subcommand's tokens into positional arguments, flags and option values, and supplies the
 * file, password, number and printing helpers that every subcommand shares. parseArguments checks
 * each --option against the Command's declared valueOptions and flagOptions, then checks the
 * positional count against its limits, so a run function only ever receives options it declared.
 * Every helper reports failure by throwing UserError with a single sentence.
 */
#include "cli.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>

#include "services/page_range.h"

namespace vellumor::cli {

// A repeated option keeps every value, and only the last one is returned here: "--dpi 100 --dpi
// 300" gives "300", and an option never given gives nullopt.
std::optional<QString> Arguments::value(const QString& name) const {
    const QStringList given = values.value(name);
    if (given.isEmpty()) return std::nullopt;
    return given.last();
}

Arguments parseArguments(const Command& command, const QStringList& tokens) {
    Arguments arguments;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& token = tokens.at(i);
        // Any token without a leading "--" is positional, so "-" and "-x" are positional unless an
        // option before them takes them as its value.
        if (!token.startsWith(QStringLiteral("--"))) {
            arguments.positional << token;
            continue;
        }
        QString name = token.mid(2);
        std::optional<QString> inlineValue;
        // Only the first '=' splits, so "--text=A=1" gives the name "text" and the value "A=1".
        if (const qsizetype equals = name.indexOf(u'='); equals >= 0) {
            inlineValue = name.mid(equals + 1);
            name = name.left(equals);
        }
        // A flag written with "=", such as "--ccw=1", is not counted as a flag. It falls to the
        // value branch and is rejected as unknown unless it is also a value option.
        if (command.flagOptions.contains(name) && !inlineValue) {
            arguments.flags << name;
        } else if (command.valueOptions.contains(name)) {
            // Without an inline value, the next token is always consumed, even if it starts with
            // "--": "--text --flatten" stores "--flatten" as the text.
            if (!inlineValue && i + 1 >= tokens.size())
                throw UserError(QStringLiteral("The option --%1 needs a value.").arg(name));
            arguments.values[name] << (inlineValue ? *inlineValue : tokens.at(++i));
        } else {
            throw UserError(QStringLiteral("%1 has no option --%2.").arg(command.name, name));
        }
    }
    // Counting happens after every token is read, and maxPositional -1 removes the upper bound, as
    // merge's 3..-1 does.
    const auto count = arguments.positional.size();
    if (count < command.minPositional || (command.maxPositional >= 0 && count > command.maxPositional))
        throw UserError(QStringLiteral("Usage: vellumor-pdf %1 %2").arg(command.name, command.usage));
    return arguments;
}

QByteArray readInput(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw UserError(QStringLiteral("The file %1 could not be read.").arg(path));
    return file.readAll();
}

void writeOutput(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // open, a short write or a failed commit leaves the old file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw UserError(QStringLiteral("The file %1 could not be written.").arg(path));
}

QString readPassword(const QString& spec) {
    QByteArray bytes;
    if (spec == QStringLiteral("-")) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            throw UserError(QStringLiteral("The password could not be read from standard input."));
        bytes = in.readAll();
    } else {
        QFile file(spec);
        if (!file.open(QIODevice::ReadOnly))
            throw UserError(QStringLiteral("The password file %1 could not be read.").arg(spec));
        bytes = file.readAll();
    }
    // Only one line ending is dropped: "secret\r\n" becomes "secret", but "a\n\n" becomes "a\n".
    if (bytes.endsWith('\n')) bytes.chop(1);
    if (bytes.endsWith('\r')) bytes.chop(1);
    return QString::fromUtf8(bytes);
}

QString requireValue(const Arguments& arguments, const QString& option, const QString& commandName) {
    const std::optional<QString> given = arguments.value(option);
    if (!given) throw UserError(QStringLiteral("%1 needs --%2.").arg(commandName, option));
    return *given;
}

int parseNumber(const QString& text, const QString& option) {
    bool ok = false;
    // Surrounding spaces are allowed (" 5 " gives 5). Decimals such as "5.0", empty text and
    // values outside int range fail the conversion.
    const int value = text.trimmed().toInt(&ok);
    if (!ok) throw UserError(QStringLiteral("The option --%1 needs a whole number.").arg(option));
    return value;
}

QList<int> parsePages(const QString& text, int pageCount) { return parsePageRange(text, pageCount); }

void printOut(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // A newline is added only when the text lacks one, so empty text prints a single line break.
    if (!text.endsWith(u'\n')) std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printError(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace vellumor::cli
