// Annotating commands: stamp, note, mark, clear-annotations.
#include "cli.h"
#include "models/placement.h"
#include "models/stamp_preset.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"

#include <QPointF>
#include <cmath>

namespace vellumor::cli {

namespace {

// Surrounding spaces are trimmed. The isfinite check also rejects infinite or NaN values that the
// conversion reports as ok.
double parseReal(const QString& text, const QString& option) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) throw UserError(QStringLiteral("The option --%1 needs a number.").arg(option));
    return value;
}

// "X,Y" in points of the page as shown.
QPointF parsePoint(const QString& text, const QString& option) {
    // "10,20" gives (10, 20). "10" or "10,20,30" is rejected before any number is parsed.
    const QStringList parts = text.split(u',');
    if (parts.size() != 2) throw UserError(QStringLiteral("The option --%1 needs X,Y in points.").arg(option));
    return {parseReal(parts[0], option), parseReal(parts[1], option)};
}

// The 0-based page of --page.
int pageIndexOf(const Arguments& arguments, const QString& commandName) {
    // Converts the 1-based --page to a 0-based index ("--page 1" gives 0). No range check is done
    // here.
    return parseNumber(requireValue(arguments, QStringLiteral("page"), commandName), QStringLiteral("page")) - 1;
}

QCoro::Task<> stamp(const Arguments& arguments) {
    const QString label = requireValue(arguments, QStringLiteral("preset"), QStringLiteral("stamp"));
    const StampPreset* preset = StampPreset::byLabel(label);
    // An unknown label fails before the input file is read, and the message lists every known
    // label.
    if (!preset) {
        QStringList labels;
        for (const StampPreset& p : StampPreset::all()) labels << p.label;
        throw UserError(QStringLiteral("There is no stamp %1; the stamps are %2.").arg(label, labels.join(", ")));
    }
    const QByteArray input = readInput(arguments.positional.at(0));
    const int pageIndex = pageIndexOf(arguments, QStringLiteral("stamp"));
    // Width defaults to 0.4 of the page width and rotation to -8 degrees. x and y keep
    // PlacementRatio's own values unless --at is given.
    PlacementRatio ratio;
    ratio.width = arguments.value(QStringLiteral("width"))
                      ? parseReal(*arguments.value(QStringLiteral("width")), QStringLiteral("width"))
                      : 0.4;
    ratio.rotation = arguments.value(QStringLiteral("rotation"))
                         ? parseReal(*arguments.value(QStringLiteral("rotation")), QStringLiteral("rotation"))
                         : -8.0;
    // --at is given in points of the page as shown, so it is turned into ratios using that page's
    // shown size, which needs the input bytes and page index read above.
    if (const auto at = arguments.value(QStringLiteral("at"))) {
        const QSizeF shown = PdfService::pageSize(input, pageIndex);
        const QPointF r = placementRatioFor(shown, parsePoint(*at, QStringLiteral("at")));
        ratio.x = r.x();
        ratio.y = r.y();
    }
    // OUT is written only after stampPage has returned. An exception from any earlier step leaves
    // OUT untouched because writeOutput never runs.
    writeOutput(arguments.positional.at(1),
                co_await PdfWorker::stampPage(input, pageIndex, preset->label, preset->red, preset->green,
                                              preset->blue, preset->glyph, ratio));
}

QCoro::Task<> note(const Arguments& arguments) {
    const QPointF at = parsePoint(requireValue(arguments, QStringLiteral("at"), QStringLiteral("note")),
                                  QStringLiteral("at"));
    // The text is trimmed first, so a note of only spaces is rejected as empty.
    const QString text = requireValue(arguments, QStringLiteral("text"), QStringLiteral("note")).trimmed();
    if (text.isEmpty()) throw UserError(QStringLiteral("The note text is empty."));
    const int pageIndex = pageIndexOf(arguments, QStringLiteral("note"));
    writeOutput(arguments.positional.at(1),
                co_await PdfWorker::addNote(readInput(arguments.positional.at(0)), pageIndex, at, text));
}

QCoro::Task<> mark(const Arguments& arguments) {
    // --kind defaults to highlight, and only the three spellings below are accepted.
    const QString kind = arguments.value(QStringLiteral("kind")).value_or(QStringLiteral("highlight"));
    if (kind != QStringLiteral("highlight") && kind != QStringLiteral("underline") &&
        kind != QStringLiteral("strikethrough"))
        throw UserError(QStringLiteral("The option --kind needs highlight, underline or strikethrough."));
    // Unlike note and watermark, the search text is passed on untrimmed.
    const QString text = requireValue(arguments, QStringLiteral("text"), QStringLiteral("mark"));
    const int pageIndex = pageIndexOf(arguments, QStringLiteral("mark"));
    writeOutput(arguments.positional.at(1),
                co_await PdfWorker::markText(readInput(arguments.positional.at(0)), pageIndex, text, kind));
}

QCoro::Task<> clearAnnotations(const Arguments& arguments) {
    writeOutput(arguments.positional.at(1),
                co_await PdfWorker::clearAnnotations(readInput(arguments.positional.at(0))));
}

}  // namespace

// Each entry fills Command in field order: name, usage, summary, minimum and maximum positional
// count, value options, flag options and run. Each of these commands takes exactly IN and OUT.
QList<Command> annotateCommands() {
    return {
        {"stamp", "IN OUT --page N --preset LABEL [--at X,Y] [--width R] [--rotation D]",
         "draw a stamp centred at X,Y (points of the page as shown; default its centre), R of the page width "
         "(0.4), turned D degrees clockwise (-8)",
         2, 2, {"page", "preset", "at", "width", "rotation"}, {}, stamp},
        {"note", "IN OUT --page N --at X,Y --text T", "add a note whose icon's top-left corner is at X,Y", 2, 2,
         {"page", "at", "text"}, {}, note},
        {"mark", "IN OUT --page N --text T [--kind highlight|underline|strikethrough]",
         "highlight (underline, strike through) the first occurrence of T on the page", 2, 2, {"page", "text", "kind"},
         {}, mark},
        {"clear-annotations", "IN OUT", "remove every annotation except form fields", 2, 2, {}, {}, clearAnnotations},
    };
}

}  // namespace vellumor::cli
