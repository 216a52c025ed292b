// PLACEHOLDER — replaced by the page-preview renderer.
#include "services/thumbnail_service.h"
#include "services/user_error.h"

namespace vellumor {
struct ThumbnailService::State {};
ThumbnailService::ThumbnailService() : _state(std::make_shared<State>()) {}
ThumbnailService::~ThumbnailService() = default;
QCoro::Task<QList<PageThumbnail>> ThumbnailService::render(QByteArray) {
    throw UserError(QStringLiteral("Page previews are not built yet."));
    co_return {};
}
QCoro::Task<std::optional<PageThumbnail>> ThumbnailService::renderPage(QByteArray, int) { co_return std::nullopt; }
void ThumbnailService::dispose() {}
int ThumbnailService::generation() const { return 0; }
std::optional<QString> ThumbnailService::currentFolder() const { return std::nullopt; }
QStringList ThumbnailService::extraFolders() const { return {}; }
}  // namespace vellumor
