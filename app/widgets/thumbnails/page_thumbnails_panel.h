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

class QAction;
class QMenu;

namespace vellumor {

class ThumbnailListView;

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

    // The picture file of tile `index`: its entry in `thumbnails` when there
    // is one and the file exists now; otherwise none.
    static std::optional<QString> _imageFor(const QList<PageThumbnail>& thumbnails, int index);

    // Tile `index` (page box and number) in the coordinates of `tileArea`.
    QRect tileRect(int index) const;
    // The widget the tiles are painted on and that takes their pointer input.
    QWidget* tileArea() const;
    // How many picture files the tiles have read so far.
    int imageReadCount() const;

protected:
    // Shows a tile's context menu at `globalPos` and returns the chosen
    // action, or null when it was closed without a choice. Tests answer for
    // the user here.
    virtual QAction* _execContextMenu(QMenu& menu, const QPoint& globalPos);

    void paintEvent(QPaintEvent* event) override;

private:
    // A click on tile `index` with the modifier keys held at that moment.
    void _handleTap(int index, Qt::KeyboardModifiers modifiers);
    // What a tile's own actions apply to: the whole selection (ascending)
    // when the tile is part of it, otherwise the tile's page alone.
    QList<int> _targets(int index) const;
    QList<int> _sortedSelection() const;
    void _showContextMenu(int index, const QPoint& globalPos);
    void _updateHeader();
    void _updateBody();
    void _updateSelectionBar();

    struct Parts;
    Parts* _parts;
};

}  // namespace vellumor
