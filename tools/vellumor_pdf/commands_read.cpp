// Reading commands: inspect, text, fields, locate.
#include <nlohmann/json.hpp>

#include "cli.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"

namespace vellumor::cli {

namespace {

using Json = nlohmann::ordered_json;

// The JSON is indented by two spaces. ordered_json keeps keys in insertion order, so they print in
// the order written below.
void printJson(const Json& json) { printOut(QString::fromStdString(json.dump(2))); }

// toStdString produces UTF-8, which is the encoding the JSON values need.
std::string utf8(const QString& text) { return text.toStdString(); }

QCoro::Task<> inspect(const Arguments& arguments) {
    const DocumentInfo info = co_await PdfWorker::inspect(readInput(arguments.positional.at(0)));
    Json pages = Json::array();
    for (const PageInfo& page : info.pages)
        pages.push_back({{"width", page.width}, {"height", page.height}, {"rotation", page.rotation}});
    // The output has the shape {"pageCount": N, "pages": [{"width", "height", "rotation"}...],
    // "annotationCount": M}.
    printJson({{"pageCount", info.pageCount}, {"pages", pages}, {"annotationCount", info.annotationCount}});
}

QCoro::Task<> text(const Arguments& arguments) {
    printOut(co_await PdfWorker::extractText(readInput(arguments.positional.at(0))));
}

QCoro::Task<> fields(const Arguments& arguments) {
    const QList<FormFieldInfo> fields = co_await PdfWorker::describeFormFields(readInput(arguments.positional.at(0)));
    Json list = Json::array();
    for (const FormFieldInfo& field : fields) {
        Json options = Json::array();
        for (const QString& option : field.options) options.push_back(utf8(option));
        list.push_back({{"name", utf8(field.name)},
                        {"label", utf8(field.label)},
                        {"kind", utf8(field.kind)},
                        {"value", utf8(field.value)},
                        {"readOnly", field.readOnly},
                        {"options", options}});
    }
    printJson(list);
}

QCoro::Task<> locate(const Arguments& arguments) {
    const QByteArray bytes = readInput(arguments.positional.at(0));
    const int page = parseNumber(requireValue(arguments, QStringLiteral("page"), QStringLiteral("locate")),
                                 QStringLiteral("page"));
    const QString wanted = requireValue(arguments, QStringLiteral("text"), QStringLiteral("locate"));
    // The lambda captures the bytes, page and text by value, so it holds its own copies rather
    // than references to the coroutine's locals. The 1-based page becomes 0-based inside it.
    auto task = [bytes, page, wanted] { return PdfService::selectionRects(bytes, page - 1, wanted); };  // named: see pdf_worker.cpp
    const QList<PageRect> rects = co_await PdfWorker::_run(std::move(task));
    Json list = Json::array();
    for (const PageRect& rect : rects)
        list.push_back({{"left", rect.left}, {"top", rect.top}, {"right", rect.right}, {"bottom", rect.bottom}});
    printJson(list);
}

}  // namespace

// Each reading command takes only IN and writes to standard output.
QList<Command> readCommands() {
    return {
        {"inspect", "IN", "print the page count, page sizes, rotations and annotation count as JSON", 1, 1, {}, {},
         inspect},
        {"text", "IN", "print the document's text", 1, 1, {}, {}, text},
        {"fields", "IN", "print the fillable form fields as JSON", 1, 1, {}, {}, fields},
        {"locate", "IN --page N --text T", "print where a text lies on a page, as JSON rectangles in points", 1, 1,
         {"page", "text"}, {}, locate},
    };
}

}  // namespace vellumor::cli
