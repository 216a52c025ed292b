// The page previews of the active tab: rendering them into the tab's state and
// building the thumbnails panel from it, wired to the page commands.
#include <QLayout>
#include <QPointer>

#include "screens/editor_screen.h"
#include "services/native_pdf_service.h"
#include "services/thumbnail_service.h"
#include "widgets/pdf_viewer/pdf_viewer_controller.h"
#include "widgets/thumbnails/page_thumbnails_panel.h"

namespace vellumor {

QCoro::Task<> EditorScreen::_renderThumbnails(TabPtr tab, QByteArray bytes) {
    if (tab->isDisposed()) co_return;
    // Pictures are only made while someone can see them. The ones there are
    // show an older version now: drop them, so that showing the panel again
    // renders the pages as they are.
    if (!_showThumbnails) {
        tab->thumbnails.clear();
        co_return;
    }
    if (!NativePdfService::isAvailable()) {
        tab->thumbnailsError = QStringLiteral("Page previews need poppler.\n") +
                               NativePdfService::installHint(QStringLiteral("poppler"));
        tab->thumbnails.clear();
        _rebuild();
        co_return;
    }
    const std::shared_ptr<ThumbnailService> service = tab->thumbnailService;
    if (!service) co_return;
    QPointer<EditorScreen> self(this);
    bool outdated = false;
    tab->thumbnailsLoading = true;
    tab->thumbnailsError.reset();
    _rebuild();
    try {
        const QList<PageThumbnail> thumbnails = co_await service->render(bytes);
        if (!self || self->_disposed || tab->isDisposed()) co_return;
        // An empty list comes from a render that was overtaken: keep what there is.
        // Hidden meanwhile, the panel may have missed a newer version: keep nothing.
        if (!_showThumbnails) {
            tab->thumbnails.clear();
        } else if (!thumbnails.isEmpty()) {
            tab->thumbnails = thumbnails;
            // Not overtaken, yet the document changed: it changed while the
            // panel was hidden, and nothing renders the current version.
            const std::optional<QByteArray> current = tab->doc->bytes();
            outdated = current && !current->isSharedWith(bytes);
        }
    } catch (...) {
        if (!self || self->_disposed || tab->isDisposed()) co_return;
        tab->thumbnailsError = _describe(std::current_exception());
    }
    tab->thumbnailsLoading = false;
    _rebuild();
    if (outdated) _renderThumbnails(tab, *tab->doc->bytes());
}

void EditorScreen::_buildThumbnails() {
    if (!_thumbnailsPanel) {
        PageThumbnailsCallbacks callbacks;
        QPointer<EditorScreen> self(this);
        callbacks.onSelectionChanged = [self](QSet<int> selection) {
            if (!self || self->_disposed) return;
            self->_tab()->pageSelection = selection;
            self->_rebuild();
        };
        callbacks.onOpenPage = [self](int page) {
            if (!self || self->_disposed) return;
            const TabPtr tab = self->_tab();
            if (tab->viewer) tab->viewer->jumpToPage(page);
            self->_setCurrentPage(tab, page);
        };
        callbacks.onMove = [self](int from, int to) {
            if (self) self->_movePageTo(from, to);
        };
        callbacks.onRotate = [self](QList<int> pages, bool clockwise) {
            if (self) self->_rotateSelection(pages, clockwise);
        };
        callbacks.onDelete = [self](QList<int> pages) {
            if (self) self->_deleteSelection(pages);
        };
        callbacks.onDuplicate = [self](QList<int> pages) {
            if (self) self->_duplicateSelection(pages);
        };
        callbacks.onExtract = [self](QList<int> pages) {
            if (self) self->_extractSelection(pages);
        };
        callbacks.onInsertAfter = [self](int index) {
            if (self) self->_insertBlankAfter(index);
        };
        callbacks.onRetry = [self] {
            if (!self || self->_disposed) return;
            const TabPtr tab = self->_tab();
            if (tab->hasDocument()) self->_renderThumbnails(tab, *tab->doc->bytes());
        };
        _thumbnailsPanel = new PageThumbnailsPanel(std::move(callbacks), _thumbnailsSlot);
        _thumbnailsSlot->layout()->addWidget(_thumbnailsPanel);
    }
    const TabPtr tab = _tab();
    PageThumbnailsProps props;
    props.pageCount = tab->doc->pageCount();
    props.currentPage = tab->doc->currentPage;
    props.thumbnails = tab->thumbnails;
    props.rendering = tab->thumbnailsLoading;
    props.renderError = tab->thumbnailsError;
    props.selection = tab->pageSelection;
    if (tab->info) props.pageInfos = tab->info->pages;
    _thumbnailsPanel->refresh(props);
}

}  // namespace vellumor
