// PdfService: page operations, the merge that needs no outside tool, and
// turning an image into a page.
#include <QSet>
#include <algorithm>
#include <vector>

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
        QList<bool> keep(count, true);
        for (int index : pages) keep[index] = false;
        document.keepPages(keep);  // removes from the last page down
    });
}

QByteArray PdfService::extractPages(const QByteArray& bytes, const QList<int>& pageIndices) {
    return edit(bytes, [&](pdf::Document& document) {
        const QList<int> pages = distinct(pageIndices);
        if (pages.isEmpty()) throw UserError(QStringLiteral("Select at least one page to extract."));
        for (int index : pages) _checkPageIndex(document, index);
        QList<bool> keep(document.pageCount(), false);
        for (int index : pages) keep[index] = true;
        document.keepPages(keep);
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
        // pages read their content from them while it is written. The output
        // is released first, then the sources, as the scope ends.
        std::vector<pdf::Document> sources;
        sources.reserve(static_cast<size_t>(documents.size()));
        pdf::Document output = pdf::Document::createEmpty();
        for (const QByteArray& bytes : documents) {
            sources.push_back(pdf::Document::load(bytes));
            pdf::Document& source = sources.back();
            const int count = source.pageCount();
            for (int i = 0; i < count; ++i) {
                QSizeF size;
                QPDFObjectHandle form = source.pageAsFormXObject(i, &size);
                if (!(size.width() > 0) || !(size.height() > 0)) size = source.pageSize(i);
                output.appendBlankPage(size);
                output.drawFormXObject(output.pageCount() - 1, form, size);
            }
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
