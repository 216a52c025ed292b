// PdfService: page operations, page order and merging, and turning an image
// into a page. Page order and merging move page objects; nothing is redrawn.
#include <QSet>
#include <algorithm>
#include <vector>

#include "pdf/page_arrangement.h"
#include "pdf/pdf_canvas.h"
#include "services/pdf_service.h"
#include "services/pdf_service_internal.h"

namespace vellumor {

using pdf::PdfCanvas;
using pdf::StandardFont;
using pdf::TextAlign;

using pdf_service_internal::edit;

namespace {

// The distinct indices in the order of their first appearance.
QList<int> distinct(const QList<int>& indices) {
    QList<int> out;
    QSet<int> seen;
    for (int index : indices)
        if (!seen.contains(index)) {
            seen.insert(index);
            out.append(index);
        }
    return out;
}

}  // namespace

QByteArray PdfService::rotatePage(const QByteArray& bytes, int pageIndex) {
    return edit(bytes, [&](pdf::Document& document) {
        _checkPageIndex(document, pageIndex);
        document.setPageRotation(pageIndex, _nextRotation(document.pageRotation(pageIndex), true));
    });
}

QByteArray PdfService::rotatePages(const QByteArray& bytes, const QList<int>& pageIndices, bool clockwise) {
    if (pageIndices.isEmpty()) throw UserError(QStringLiteral("Select at least one page to rotate."));
    return edit(bytes, [&](pdf::Document& document) {
        const QList<int> pages = distinct(pageIndices);
        for (int index : pages) _checkPageIndex(document, index);  // nothing changes when one is wrong
        for (int index : pages)
            document.setPageRotation(index, _nextRotation(document.pageRotation(index), clockwise));
    });
}

QByteArray PdfService::rotateAllPages(const QByteArray& bytes) {
    return edit(bytes, [](pdf::Document& document) {
        const int count = document.pageCount();
        for (int i = 0; i < count; ++i) document.setPageRotation(i, _nextRotation(document.pageRotation(i), true));
    });
}

QByteArray PdfService::deletePages(const QByteArray& bytes, const QList<int>& pageIndices) {
    return edit(bytes, [&](pdf::Document& document) {
        const QList<int> pages = distinct(pageIndices);
        for (int index : pages) _checkPageIndex(document, index);
        const int count = document.pageCount();
        if (pages.size() >= count) throw UserError(QStringLiteral("A document must keep at least one page."));
        const QSet<int> gone(pages.begin(), pages.end());
        std::vector<int> order;
        for (int i = 0; i < count; ++i)
            if (!gone.contains(i)) order.push_back(i);
        // Bookmarks, links and fields that led only to the deleted pages go with them.
        pdf::arrangePages(document, order);
    });
}

QByteArray PdfService::extractPages(const QByteArray& bytes, const QList<int>& pageIndices) {
    return edit(bytes, [&](pdf::Document& document) {
        QList<int> pages = distinct(pageIndices);
        if (pages.isEmpty()) throw UserError(QStringLiteral("Select at least one page to extract."));
        for (int index : pages) _checkPageIndex(document, index);
        std::sort(pages.begin(), pages.end());
        pdf::arrangePages(document, std::vector<int>(pages.begin(), pages.end()));
    });
}

QByteArray PdfService::reorderPages(const QByteArray& bytes, const QList<int>& order) {
    if (order.isEmpty()) throw UserError(QStringLiteral("A document must keep at least one page."));
    return edit(bytes, [&](pdf::Document& document) {
        pdf::arrangePages(document, std::vector<int>(order.begin(), order.end()));
    });
}

QByteArray PdfService::insertBlankPage(const QByteArray& bytes, int afterIndex) {
    return edit(bytes, [&](pdf::Document& document) {
        _checkPageIndex(document, afterIndex);
        // The blank page takes the size of the page it follows as the user sees
        // it: landscape after a landscape page, portrait otherwise; rotation 0.
        document.insertBlankPage(afterIndex + 1, document.pageSize(afterIndex));
    });
}

QByteArray PdfService::mergeBytes(const QList<QByteArray>& documents) {
    if (documents.isEmpty()) throw UserError(QStringLiteral("Choose at least one document to merge."));
    return pdf::guarded([&] {
        // Every source stays loaded until the output is written: the copied
        // pages read their content from them while it is written. The first
        // document is the output, so its document-level data stays as it was.
        pdf::Document output = pdf::Document::load(documents.first());
        std::vector<pdf::Document> sources;
        sources.reserve(static_cast<size_t>(documents.size()));
        for (qsizetype i = 1; i < documents.size(); ++i) {
            sources.push_back(pdf::Document::load(documents.at(i)));
            pdf::appendDocument(output, sources.back());
        }
        return output.save();
    });
}

QByteArray PdfService::imageAsPage(const QByteArray& image, QSizeF size) {
    if (!(size.width() > 0) || !(size.height() > 0))
        throw UserError(QStringLiteral("The page size must be greater than zero."));
    return pdf::guarded([&] {
        pdf::Document document = pdf::Document::createEmpty();
        QPDFPageObjectHelper page = document.appendBlankPage(size);
        PdfCanvas canvas(document.qpdf(), page);
        if (!canvas.drawImage(QRectF(0, 0, size.width(), size.height()), image))
            throw UserError(QStringLiteral("The image could not be read."));
        canvas.finish();
        return document.save();
    });
}

}  // namespace vellumor
