/*
 * Builds each tab with its own document controller and thumbnail renderer, and tears them down in
 * a fixed order on dispose.
 */
#include "models/document_tab.h"

#include "services/thumbnail_service.h"

namespace vellumor {

DocumentTab::DocumentTab(int id)
    : id(id), doc(std::make_unique<DocumentController>()), thumbnailService(std::make_shared<ThumbnailService>()) {}

DocumentTab::~DocumentTab() = default;

QString DocumentTab::label() const {
    const auto& name = doc->fileName();
    // An empty file name counts as none.
    return name && !name->isEmpty() ? *name : QStringLiteral("Untitled");
}

QString DocumentTab::shortLabel() const {
    const QString name = label();
    // "Report.PDF" becomes "Report"; the check ignores case.
    if (name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) return name.left(name.size() - 4);
    return name;
}

void DocumentTab::clearSearch() {
    if (clearViewerSearch) clearViewerSearch();
    searchResult.reset();
    searchQuery.clear();
}

void DocumentTab::clearChat() {
    chatMessages.clear();
    chatStatus.reset();
    chatError.reset();
}

void DocumentTab::dispose() {
    if (_disposed) return;
    // The search is cleared while the viewer and its callback are still installed, so its
    // highlights go before both are dropped below.
    clearSearch();
    _disposed = true;
    doc->dispose();
    clearViewerSearch = nullptr;
    viewer.reset();
    // Its folders go now; a render still running finds the service disposed.
    if (thumbnailService) thumbnailService->dispose();
    thumbnailService.reset();
}

}  // namespace vellumor
