// PLACEHOLDER — replaced by the thumbnails panel.
#include "widgets/thumbnails/page_thumbnails_panel.h"

namespace vellumor {
struct PageThumbnailsPanel::Parts {};
PageThumbnailsPanel::PageThumbnailsPanel(PageThumbnailsCallbacks, QWidget* parent)
    : QWidget(parent), _parts(new Parts) {}
PageThumbnailsPanel::~PageThumbnailsPanel() { delete _parts; }
void PageThumbnailsPanel::refresh(const PageThumbnailsProps&) {}
double PageThumbnailsPanel::_aspectRatio(const QList<PageInfo>&, int) { return 210.0 / 297.0; }
}  // namespace vellumor
