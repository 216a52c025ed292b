#pragma once
// One tile of the thumbnails list: what it shows and how it is drawn. Tiles
// are painted by the list, not built as widgets, so a document of thousands of
// pages costs nothing for the tiles off screen.
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

namespace vellumor {

// The three small buttons on the strip shown over a hovered tile.
enum class TileButton { none, rotateLeft, rotateRight, deletePage };

struct ThumbnailTile {
    int index = 0;  // 0-based
    bool isCurrent = false;
    bool isSelected = false;
    bool hasPicture = false;   // a picture file exists for the page
    QImage picture;            // its decoded picture; null when it cannot be decoded
    bool rendering = false;    // pictures are being made
    bool hovered = false;
    TileButton pressedButton = TileButton::none;
    bool lifted = false;       // being dragged: drawn faded in its place
    int spinnerPhase = 0;

    // The hover strip and its buttons, for a page box at `box`.
    static QRect stripRect(const QRect& box);
    static QRect buttonRect(const QRect& box, TileButton button);
    static TileButton buttonAt(const QRect& box, const QPoint& pos);
    // The tooltip and accessible text of a strip button.
    static QString buttonText(TileButton button);
};

// Draws `tile` with its page box at `box` and its page number below it.
void paintThumbnailTile(QPainter& painter, const ThumbnailTile& tile, const QRect& box, qreal devicePixelRatio);

// Draws the tile being dragged, following the pointer: its page box only.
void paintLiftedTile(QPainter& painter, const ThumbnailTile& tile, const QRect& box, qreal devicePixelRatio);

}  // namespace vellumor
