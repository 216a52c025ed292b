// Finishing commands: fill, protect, compress, watermark.
#include "cli.h"
#include "services/pdf_worker.h"

namespace vellumor::cli {

namespace {

// "NAME=VALUE" split at the first "=".
std::pair<QString, QString> assignment(const QString& text, const QString& option) {
    const qsizetype equals = text.indexOf(u'=');
    // equals <= 0 rejects both a missing '=' and an empty name such as "=x". "A=B=C" gives ("A",
    // "B=C"), and "A=" gives an empty value.
    if (equals <= 0) throw UserError(QStringLiteral("The option --%1 needs NAME=VALUE.").arg(option));
    return {text.left(equals), text.mid(equals + 1)};
}

QCoro::Task<> fill(const Arguments& arguments) {
    QMap<QString, QString> texts;
    QMap<QString, bool> checks;
    QMap<QString, QString> combos;
    // insert replaces an existing key, so with "--text A=1 --text A=2" the field A gets 2.
    for (const QString& given : arguments.all(QStringLiteral("text"))) {
        const auto [name, value] = assignment(given, QStringLiteral("text"));
        texts.insert(name, value);
    }
    for (const QString& given : arguments.all(QStringLiteral("check"))) {
        const auto [name, value] = assignment(given, QStringLiteral("check"));
        // Only the exact lowercase words "true" and "false" are accepted. "True" or "1" throws.
        if (value != QStringLiteral("true") && value != QStringLiteral("false"))
            throw UserError(QStringLiteral("The option --check needs NAME=true or NAME=false."));
        checks.insert(name, value == QStringLiteral("true"));
    }
    for (const QString& given : arguments.all(QStringLiteral("combo"))) {
        const auto [name, value] = assignment(given, QStringLiteral("combo"));
        combos.insert(name, value);
    }
    writeOutput(arguments.positional.at(1),
                co_await PdfWorker::fillForm(readInput(arguments.positional.at(0)), texts, checks, combos,
                                             arguments.flag(QStringLiteral("flatten"))));
}

QCoro::Task<> protect(const Arguments& arguments) {
    // Never from the command line, where other users and the shell history would see it.
    const QString password =
        readPassword(requireValue(arguments, QStringLiteral("password-file"), QStringLiteral("protect")));
    // The permissions are the inverse of the flags: copying is allowed unless --no-copy is given,
    // and printing unless --no-print.
    writeOutput(arguments.positional.at(1),
                co_await PdfWorker::protectWithPassword(readInput(arguments.positional.at(0)), password,
                                                        !arguments.flag(QStringLiteral("no-copy")),
                                                        !arguments.flag(QStringLiteral("no-print"))));
}

QCoro::Task<> compress(const Arguments& arguments) {
    writeOutput(arguments.positional.at(1), co_await PdfWorker::compress(readInput(arguments.positional.at(0))));
}

QCoro::Task<> watermark(const Arguments& arguments) {
    const QString text = requireValue(arguments, QStringLiteral("text"), QStringLiteral("watermark")).trimmed();
    if (text.isEmpty()) throw UserError(QStringLiteral("The watermark text is empty."));
    // Opacity defaults to 18 (percent, per the summary). No range check is done here.
    const int opacity = arguments.value(QStringLiteral("opacity"))
                            ? parseNumber(*arguments.value(QStringLiteral("opacity")), QStringLiteral("opacity"))
                            : 18;
    writeOutput(arguments.positional.at(1),
                co_await PdfWorker::addWatermark(readInput(arguments.positional.at(0)), text, opacity));
}

}  // namespace

QList<Command> finishCommands() {
    // Each finishing command takes exactly IN and OUT. Only fill has a flag (--flatten), and
    // protect requires --password-file, whose value may be "-".
    return {
        {"fill", "IN OUT [--text NAME=VALUE]... [--check NAME=true|false]... [--combo NAME=VALUE]... [--flatten]",
         "fill form fields (and flatten them)", 2, 2, {"text", "check", "combo"}, {"flatten"}, fill},
        {"protect", "IN OUT --password-file F|- [--no-print] [--no-copy]",
         "encrypt with AES-256; the password is read from a file or standard input", 2, 2, {"password-file"},
         {"no-print", "no-copy"}, protect},
        {"compress", "IN OUT", "rewrite with the best compression", 2, 2, {}, {}, compress},
        {"watermark", "IN OUT --text T [--opacity N]", "draw a diagonal text on every page (opacity in percent, 18)",
         2, 2, {"text", "opacity"}, {}, watermark},
    };
}

}  // namespace vellumor::cli
