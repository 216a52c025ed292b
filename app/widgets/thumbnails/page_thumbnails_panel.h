#pragma once
// The thumbnails panel beside the viewer: one tile per page with its preview,
// selection by click (Ctrl/Cmd toggles, Shift extends from the anchor), a
// header with the count or the selection, a selection bar with its actions,
// a context menu per tile and drag to reorder. The panel keeps no document
// state: the editor hands it everything in `refresh` and hears back through
// the callbacks.
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/page_thumbnail.h"
#include "services/pdf_service.h"

namespace vellumor {

struct PageThumbnailsProps {
    int pageCount = 0;
    int currentPage = 1;  // 1-based
    QList<PageThumbnail> thumbnails;
    bool rendering = false;
    std::optional<QString> renderError;
    QSet<int> selection;     // 0-based
    QList<PageInfo> pageInfos;  // may be empty
};

struct PageThumbnailsCallbacks {
    std::function<void(QSet<int>)> onSelectionChanged;
    std::function<void(int page)> onOpenPage;  // 1-based
    std::function<void(int from, int to)> onMove;
    std::function<void(QList<int> pages, bool clockwise)> onRotate;
    std::function<void(QList<int> pages)> onDelete;
    std::function<void(QList<int> pages)> onDuplicate;
    std::function<void(QList<int> pages)> onExtract;
    std::function<void(int pageIndex)> onInsertAfter;
    std::function<void()> onRetry;
};

class PageThumbnailsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 200;

    explicit PageThumbnailsPanel(PageThumbnailsCallbacks callbacks, QWidget* parent = nullptr);
    ~PageThumbnailsPanel() override;

    void refresh(const PageThumbnailsProps& props);

    // Width ÷ height of a page's tile: a page turned by 90 or 270 shows
    // height ÷ width; without usable sizes, A4 portrait (210 ÷ 297).
    static double _aspectRatio(const QList<PageInfo>& pageInfos, int index);

private:
    struct Parts;
    Parts* _parts;
};

}  // namespace vellumor
