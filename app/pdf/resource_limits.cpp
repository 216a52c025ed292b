#include "pdf/resource_limits.h"

#include <QLocale>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <stdexcept>

#include "base/image_limits.h"
#include "services/user_error.h"
#include "pdf/pdf_document.h"

namespace vellumor::pdf {

namespace {

QString number(qint64 n) { return QLocale(QLocale::English).toString(n); }

// Counts (and optionally keeps) what passes through and stops the decoding
// once `limit` bytes have passed. QPDF reports a failing pipeline as a
// decoding error, so the overrun is remembered here.
class BoundedPipeline final : public Pipeline {
public:
    BoundedPipeline(qint64 limit, std::string* keep) : Pipeline("vellumor-bounded", nullptr), _limit(limit), _keep(keep) {}
    void write(unsigned char const* data, size_t length) override {
        _count += qint64(length);
        if (_count > _limit) {
            exceeded = true;
            throw std::length_error("stream too large");
        }
        if (_keep) _keep->append(reinterpret_cast<const char*>(data), length);
    }
    void finish() override {}
    qint64 count() const { return _count; }
    bool exceeded = false;

private:
    qint64 _limit;
    qint64 _count = 0;
    std::string* _keep;
};

// Decodes `stream` into `pipe`; false when it could not be decoded (the
// pipeline's own overrun is told apart by the caller).
bool pipeDecoded(QPDFObjectHandle stream, BoundedPipeline& pipe) {
    try {
        return stream.pipeStreamData(&pipe, 0, qpdf_dl_generalized, /*suppress_warnings*/ true);
    } catch (...) {
        if (pipe.exceeded) return false;
        throw;
    }
}

QString contentTooLarge(int pageIndex) {
    return QStringLiteral("Page %1 unpacks to more than %2 MB of drawing instructions, more than Vellumor can "
                          "process; the file may be damaged or made to exhaust memory.")
        .arg(pageIndex + 1)
        .arg(limits::maxPageContentBytes / (1024 * 1024));
}

// The pictures a page draws directly, each declared size checked.
void checkImages(QPDFPageObjectHelper page, int pageIndex) {
    for (auto& [name, image] : page.getImages()) {
        QPDFObjectHandle dict = image.getDict();
        QPDFObjectHandle w = dict.getKey("/Width");
        QPDFObjectHandle h = dict.getKey("/Height");
        if (!w.isNumber() || !h.isNumber()) continue;
        const double width = w.getNumericValue();
        const double height = h.getNumericValue();
        if (width * height > double(maxImagePixels))
            throw UserError(QStringLiteral("Page %1 holds a picture of %2 × %3 pixels, larger than the %4 "
                                           "megapixels Vellumor can process.")
                                .arg(pageIndex + 1)
                                .arg(number(qint64(width)), number(qint64(height)),
                                     number(maxImagePixels / 1'000'000)));
    }
}

}  // namespace

std::string decodedStreamData(QPDFObjectHandle stream, qint64 limit) {
    std::string out;
    BoundedPipeline pipe(limit, &out);
    if (!pipeDecoded(stream, pipe)) {
        if (pipe.exceeded)
            throw UserError(QStringLiteral("A stream of the document unpacks to more than %1 MB.")
                                .arg(limit / (1024 * 1024)));
        throw std::runtime_error("undecodable stream");
    }
    return out;
}

void checkResourceLimits(const Document& document) {
    QPDF& qpdf = const_cast<QPDF&>(document.qpdf());
    // The page tree's own claim: page viewers size their tables by it.
    QPDFObjectHandle pages = qpdf.getRoot().getKey("/Pages");
    if (pages.isDictionary()) {
        QPDFObjectHandle claimed = pages.getKey("/Count");
        if (claimed.isNumber() && claimed.getNumericValue() > limits::maxPages)
            throw UserError(QStringLiteral("The document claims %1 pages, more than the %2 Vellumor can open.")
                                .arg(number(qint64(claimed.getNumericValue())), number(limits::maxPages)));
    }
    const int count = document.pageCount();
    if (count > limits::maxPages)
        throw UserError(QStringLiteral("The document has %1 pages, more than the %2 Vellumor can open.")
                            .arg(number(count), number(limits::maxPages)));
    for (int i = 0; i < count; ++i) {
        QPDFPageObjectHelper page = document.page(i);
        // One budget for all of a page's content streams; a stream that does
        // not decode is left to the renderer (it shows what it can).
        BoundedPipeline pipe(limits::maxPageContentBytes, nullptr);
        for (QPDFObjectHandle stream : page.getPageContents()) {
            if (!stream.isStream()) continue;
            pipeDecoded(stream, pipe);
            if (pipe.exceeded) throw UserError(contentTooLarge(i));
        }
        checkImages(page, i);
    }
}

}  // namespace vellumor::pdf
