#pragma once
// Helpers shared by the PdfService implementation files.
#include <QByteArray>

#include "pdf/pdf_document.h"
#include "services/pdf_service.h"

namespace vellumor::pdf_service_internal {

// Loads `bytes`, lets `change` work on the document and saves it. Every
// failure underneath becomes a UserError; the document is released on every path.
template <typename F>
QByteArray edit(const QByteArray& bytes, F&& change, const pdf::SaveOptions& options = {}) {
    return pdf::guarded([&] {
        pdf::Document document = pdf::Document::load(bytes);
        change(document);
        return document.save(options);
    });
}

// Loads `bytes` and returns what `read` makes of the document.
template <typename F>
auto read(const QByteArray& bytes, F&& read) {
    return pdf::guarded([&] {
        pdf::Document document = pdf::Document::load(bytes);
        return read(document);
    });
}

}  // namespace vellumor::pdf_service_internal
