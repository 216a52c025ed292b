// PdfWorker: the annotating operations, one background task each.
#include "services/pdf_worker.h"

namespace vellumor {

// Every task is named before it is awaited (see pdf_worker.cpp).

QCoro::Task<QByteArray> PdfWorker::stampPage(QByteArray bytes, int pageIndex, QString label, int red, int green,
                                             int blue, StampGlyph glyph, PlacementRatio ratio) {
    // All eight arguments are captured by value, so the background task keeps its own copies of
    // the label, colour, glyph and ratio.
    auto task = [bytes, pageIndex, label, red, green, blue, glyph, ratio] {
        return PdfService::stampPage(bytes, pageIndex, label, red, green, blue, glyph, ratio);
    };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::addNote(QByteArray bytes, int pageIndex, QPointF position, QString text) {
    auto task = [bytes, pageIndex, position, text] { return PdfService::addNote(bytes, pageIndex, position, text); };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::markText(QByteArray bytes, int pageIndex, QString selectedText, QString kind,
                                            std::optional<QRectF> near) {
    // near travels as an optional, and an empty one reaches markText empty.
    auto task = [bytes, pageIndex, selectedText, kind, near] {
        return PdfService::markText(bytes, pageIndex, selectedText, kind, near);
    };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::markPieces(QByteArray bytes, QList<MarkPiece> pieces, QString kind) {
    // The whole list of pieces goes to one task and a single call to PdfService::markPieces.
    auto task = [bytes, pieces, kind] { return PdfService::markPieces(bytes, pieces, kind); };
    co_return co_await _run(std::move(task));
}

QCoro::Task<QByteArray> PdfWorker::clearAnnotations(QByteArray bytes) {
    // As with every wrapper, a failure inside the task reaches the awaiting caller as a UserError,
    // and a std::exception keeps its message text.
    auto task = [bytes] { return PdfService::clearAnnotations(bytes); };
    co_return co_await _run(std::move(task));
}

}  // namespace vellumor
