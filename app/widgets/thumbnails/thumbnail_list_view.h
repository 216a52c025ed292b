#pragma once
// The scrolling list of page tiles inside the thumbnails panel. Tiles are
// painted, not built as widgets: only the tiles on screen are drawn, and a
// tile's picture file is read only once the tile comes into view. The view
// turns pointer input into gestures (click, strip button, context menu, drag
// to a new place) and leaves their meaning to the panel.
#include <QAbstractScrollArea>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QTimer>

#include "models/page_thumbnail.h"
#include "widgets/thumbnails/thumbnail_image_cache.h"
#include "widgets/thumbnails/thumbnail_layout.h"
#include "widgets/thumbnails/thumbnail_tile.h"

namespace vellumor {

class ThumbnailListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ThumbnailListView(QWidget* parent = nullptr);

    // One width ÷ height per page; sets the number of tiles.
    void setAspectRatios(const QList<double>& ratios);
    void setTileState(int currentPage, const QSet<int>& selection, const QList<PageThumbnail>& thumbnails,
                      bool rendering);

    int count() const { return _layout.count(); }
    // 0-based index of the current page's tile.
    int currentIndex() const { return _currentPage - 1; }
    // Selected as a screen reader hears it: in the selection, or, when no
    // pages are selected, the current page.
    bool isTileSelected(int index) const;
    // What a click on the tile does, for assistive technology's "press".
    void activateTile(int index);
    // Tile `index` (page box and number) in viewport coordinates.
    QRect tileRect(int index) const;
    // Its page box in viewport coordinates.
    QRect boxRect(int index) const;
    int hoveredIndex() const { return _hovered; }
    bool isDragging() const { return _dragging; }
    bool isSpinnerTurning() const { return _spinner.isActive(); }
    // How many picture files have been read so far.
    int imageReadCount() const { return _images.readCount(); }

signals:
    void tileClicked(int index, Qt::KeyboardModifiers modifiers);
    void tileButtonClicked(int index, TileButton button);
    void contextMenuRequested(int index, QPoint globalPos);
    void moveRequested(int from, int to);
    // The Delete key on the tile of the current page.
    void deleteKeyPressed(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    void focusInEvent(QFocusEvent* event) override;

private:
    // Tells assistive technology which tiles changed their selected state.
    void _announceSelection(int previousCurrent, const QSet<int>& previousSelection);
    int _scroll() const;
    int _indexAt(const QPoint& viewportPos) const;
    void _setHovered(int index);
    void _updateScrollRange();
    void _dragTo(const QPoint& viewportPos);
    void _finishDrag();
    void _cancelPress();
    void _autoScroll();
    // Scrolls just enough to show tile `index` whole.
    void _reveal(int index);
    ThumbnailTile _tileFor(int index, const QRect& box);

    ThumbnailLayout _layout;
    ThumbnailImageCache _images;

    int _currentPage = 1;
    QSet<int> _selection;
    QList<PageThumbnail> _thumbnails;
    bool _rendering = false;

    int _hovered = -1;
    // The press being followed: its tile, strip button and place.
    int _pressIndex = -1;
    TileButton _pressButton = TileButton::none;
    QPoint _pressPos;
    QPoint _grabOffset;  // pointer position inside the lifted page box
    bool _dragging = false;
    QPoint _dragPos;
    int _dropSlot = -1;

    QTimer _spinner;     // turns the tiles' spinners while they are on screen
    int _spinnerPhase = 0;
    QTimer _autoScroller;  // scrolls while a drag rests near an edge
};

}  // namespace vellumor
