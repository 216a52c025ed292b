/*
 * Draws the tiles of the thumbnails list and gives the geometry of the hover strip and its three
 * buttons, so the hit-testing in buttonAt uses the same rectangles that painting draws.
 * paintThumbnailTile draws in layers: a shadow when hovered, the page box through paintBox, a
 * check mark when selected, the strip with its pressed button highlighted, and the 1-based page
 * number below the box. paintLiftedTile draws only the page box with its shadow, for the copy that
 * follows the pointer. Every icon goes through one process-wide pixmap cache.
 */
#include "widgets/thumbnails/thumbnail_tile.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "main/theme.h"
#include "widgets/material_icons.h"
#include "widgets/thumbnails/small_spinner.h"
#include "widgets/thumbnails/thumbnail_layout.h"

namespace vellumor {

namespace {

constexpr qreal boxRadius = 4;
constexpr int stripHeight = 26;
constexpr int stripMargin = 5;
constexpr int buttonSide = 22;
constexpr int buttonIcon = 16;
constexpr int checkIcon = 18;
constexpr int placeholderIcon = 26;
constexpr int spinnerSide = 18;
constexpr double labelPx = 12;

// Drawing a glyph from the icon font is not free; tiles repaint often.
QPixmap cachedIcon(const QString& name, int side, const QColor& colour, qreal dpr) {
    // The cache is never pruned, so each distinct name, side, colour and ratio stays for the life
    // of the program. The ratio is part of the key, so the same icon at 1× and 2× keeps two
    // separate pixmaps.
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(side).arg(colour.rgba()).arg(dpr);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, icons::pixmap(name, side, colour, dpr));
    return *it;
}

QString iconName(TileButton button) {
    switch (button) {
    case TileButton::rotateLeft: return QStringLiteral("rotate_left");
    case TileButton::rotateRight: return QStringLiteral("rotate_right");
    case TileButton::deletePage: return QStringLiteral("delete_outline");
    case TileButton::none: break;
    }
    return {};
}

// The order here sets the buttons' slots from left to right in buttonRect and the order in which
// buttonAt tests them.
constexpr TileButton stripButtons[] = {TileButton::rotateLeft, TileButton::rotateRight, TileButton::deletePage};

void paintShadow(QPainter& p, const QRectF& box) {
    // A soft shadow from a few widening translucent outlines.
    p.setPen(Qt::NoPen);
    const double opacities[] = {0.16, 0.10, 0.05};
    for (int i = 0; i < 3; ++i) {
        // The rings grow by 1.5, 3.5 and 5.5 px and fade from 0.16 to 0.05 opacity. Each ring is
        // shifted 2 px down so the shadow falls below the box, and its radius grows with it so the
        // corners stay concentric.
        const qreal grow = 1.5 + 2 * i;
        p.setBrush(theme::withOpacity(theme::black, opacities[i]));
        p.drawRoundedRect(box.adjusted(-grow, -grow + 2, grow, grow + 2), boxRadius + grow, boxRadius + grow);
    }
}

void paintBox(QPainter& p, const ThumbnailTile& tile, const QRect& boxRect, qreal dpr) {
    const QRectF box(boxRect);
    QPainterPath shape;
    shape.addRoundedRect(box, boxRadius, boxRadius);
    // A picture file that exists but cannot be decoded fails both branches below, so it gets only
    // the placeholder fill and the outline, with no spinner or icon.
    const bool picture = tile.hasPicture && !tile.picture.isNull();
    p.fillPath(shape, picture ? theme::white : theme::thumbnailPlaceholder);
    if (picture) {
        p.save();
        p.setClipPath(shape);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is fitted inside the box and centred, and the clip rounds its corners. For
        // example, a 200×100 picture in a 100×140 box becomes 100×50, with 45 px of white above
        // and below.
        const QSizeF fitted = QSizeF(tile.picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(box.center());
        p.drawImage(target, tile.picture);
        p.restore();
    } else if (!tile.hasPicture) {
        // Nothing to show yet: a spinner while pictures are being made,
        // otherwise a plain page.
        const int side = tile.rendering ? spinnerSide : placeholderIcon;
        QRectF mark(0, 0, side, side);
        mark.moveCenter(box.center());
        if (tile.rendering)
            paintSpinner(p, mark, tile.spinnerPhase, theme::thumbnailPlaceholderIcon);
        else
            p.drawPixmap(mark.topLeft(),
                         cachedIcon(QStringLiteral("description"), side, theme::thumbnailPlaceholderIcon, dpr));
    }
    // The outline: selection, then current page, then the plain edge.
    QPen pen;
    if (tile.isSelected)
        pen = QPen(theme::primary, 2);
    else if (tile.isCurrent)
        pen = QPen(theme::withOpacity(theme::primary, 0.55), 2);
    else
        pen = QPen(theme::outline, 1);
    // Insetting by half the pen width keeps the stroke inside the box. A 2 px pen is inset 1 px.
    const qreal inset = pen.widthF() / 2;
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), boxRadius, boxRadius);
}

}  // namespace

QRect ThumbnailTile::stripRect(const QRect& box) {
    // The strip width is capped at 82 px (three 22 px buttons and four 4 px gaps) and otherwise
    // fills the box less 5 px on each side. Its height is capped at 26 px or at the box height
    // less 2 px.
    const int width = qMin(box.width() - 2 * stripMargin, 3 * buttonSide + 4 * 4);
    const int height = qMin(stripHeight, box.height() - 2);
    // The +1 places the strip's bottom edge exactly 5 px above box.bottom(), because QRect's
    // bottom() is top + height − 1.
    return QRect(box.center().x() - width / 2 + 1, box.bottom() - stripMargin - height + 1, width, height);
}

QRect ThumbnailTile::buttonRect(const QRect& box, TileButton button) {
    const QRect strip = stripRect(box);
    int slot = 0;
    // The slot is the button's position in stripButtons. TileButton::none is not in the array, so
    // it ends at slot 3 and gets an empty rect, and buttonAt can never return it from a hit.
    for (; slot < 3 && stripButtons[slot] != button; ++slot) {}
    if (slot == 3) return {};
    // The space left after the three buttons is split into four equal gaps. At the full 82 px
    // width this gives (82 − 66) / 4 = 4.
    const int gap = (strip.width() - 3 * buttonSide) / 4;
    const int side = qMin(buttonSide, strip.height());
    // Only the height is clamped to a short strip. The width stays 22 px, and the button is
    // centred vertically in the strip.
    return QRect(strip.left() + gap + slot * (buttonSide + gap), strip.center().y() - side / 2 + 1, buttonSide, side);
}

TileButton ThumbnailTile::buttonAt(const QRect& box, const QPoint& pos) {
    for (TileButton button : stripButtons)
        if (buttonRect(box, button).contains(pos)) return button;
    return TileButton::none;
}

QString ThumbnailTile::buttonText(TileButton button) {
    switch (button) {
    case TileButton::rotateLeft: return QStringLiteral("Rotate left");
    case TileButton::rotateRight: return QStringLiteral("Rotate right");
    case TileButton::deletePage: return QStringLiteral("Delete page");
    case TileButton::none: break;
    }
    return {};
}

void paintThumbnailTile(QPainter& p, const ThumbnailTile& tile, const QRect& box, qreal dpr) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A lifted tile is the one left in the list while its page is dragged. It is drawn at 35%
    // opacity, with no shadow and no strip.
    if (tile.lifted) p.setOpacity(0.35);
    if (tile.hovered && !tile.lifted) paintShadow(p, QRectF(box));
    paintBox(p, tile, box, dpr);

    if (tile.isSelected) {
        // The check mark sits 5 px inside the box's top-left corner. The white disc, 2 px smaller
        // than the icon, fills the icon's transparent tick so the page behind does not show
        // through it.
        const QRectF mark(box.left() + 5, box.top() + 5, checkIcon, checkIcon);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::white);
        p.drawEllipse(mark.adjusted(2, 2, -2, -2));
        p.drawPixmap(mark.topLeft(), cachedIcon(QStringLiteral("check_circle"), checkIcon, theme::primary, dpr));
    }

    if (tile.hovered && !tile.lifted) {
        const QRect strip = ThumbnailTile::stripRect(box);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(theme::black, 0.72));
        p.drawRoundedRect(QRectF(strip), 6, 6);
        for (TileButton button : stripButtons) {
            const QRect area = ThumbnailTile::buttonRect(box, button);
            // The pressed button's highlight is painted before its glyph, so the glyph stays on
            // top.
            if (button == tile.pressedButton) {
                p.setBrush(theme::withOpacity(theme::white, 0.18));
                p.drawRoundedRect(QRectF(area), 4, 4);
            }
            QRectF glyph(0, 0, buttonIcon, buttonIcon);
            glyph.moveCenter(QRectF(area).center());
            p.drawPixmap(glyph.topLeft(), cachedIcon(iconName(button), buttonIcon, theme::white, dpr));
        }
    }

    QFont font = p.font();
    font.setPointSizeF(theme::pxToPt(labelPx));
    font.setBold(tile.isCurrent);
    p.setFont(font);
    p.setPen(tile.isCurrent ? theme::primary : theme::textMuted);
    // The label reaches 8 px past each side of the box so that wide page numbers are not clipped.
    // Its gap and height come from ThumbnailLayout, so it lands inside the space the layout leaves
    // for each tile.
    const QRect label(box.left() - 8, box.bottom() + 1 + ThumbnailLayout::labelGap, box.width() + 16,
                      ThumbnailLayout::labelHeight);
    p.drawText(label, Qt::AlignHCenter | Qt::AlignVCenter, QString::number(tile.index + 1));
    p.restore();
}

void paintLiftedTile(QPainter& p, const ThumbnailTile& tile, const QRect& box, qreal dpr) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Only the page box is drawn, at 0.9 opacity and always with a shadow. The number, check mark
    // and strip are left out.
    p.setOpacity(0.9);
    paintShadow(p, QRectF(box));
    ThumbnailTile shown = tile;
    shown.lifted = false;
    paintBox(p, shown, box, dpr);
    p.restore();
}

}  // namespace vellumor
