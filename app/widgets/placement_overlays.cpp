/*
 * Draws what the document area shows while a placement is armed. PlacementPreview paints the armed
 * stamp or signature translucent and rotated around the hover centre, and repaints only the old
 * and new footprints when position, width or angle change; setting a stamp drops a signature and
 * the reverse. PlacementBanner lays out a rounded pill with the prompt, an optional size and angle
 * chip and a Cancel button, centred near the top. It masks itself to that pill so that clicks
 * anywhere else pass through to the page.
 */
#include "widgets/placement_overlays.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <cmath>

#include "main/theme.h"
#include "widgets/material_icons.h"

namespace vellumor {

namespace {

// Applied to the whole preview, so the page beneath shows through the item.
constexpr double kOpacity = 0.85;
constexpr double kBadge = 22;  // the certificate badge's diameter

// Every visible pixel black; the alpha kept.
QImage inkedBlack(const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        // After conversion to ARGB32 each scan line is an array of QRgb, so pixels are rewritten
        // in place with their colour set to black and their alpha kept.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = qRgba(0, 0, 0, qAlpha(line[x]));
    }
    return image;
}

}  // namespace

// --- Preview ----------------------------------------------------------------------------

PlacementPreview::PlacementPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PlacementPreview"));
    setAccessibleName(QStringLiteral("Placement preview"));
    // Pointer events pass through this layer to the viewer beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void PlacementPreview::setStamp(const std::optional<StampPreset>& stamp) {
    // The early return also requires that no signature is loaded, so setting the same stamp again
    // while a signature shows still replaces the signature.
    if (_stamp == stamp && _signature.isNull()) return;
    _stamp = stamp;
    _signature = QImage();
    _signaturePng.clear();
    update();
}

void PlacementPreview::setSignature(const QByteArray& png, bool certified) {
    // In the same way a stamp being shown forces the switch even when the PNG and badge flag are
    // unchanged.
    if (png == _signaturePng && certified == _certified && !_stamp) return;
    _stamp.reset();
    _signaturePng = png;
    // Bytes that do not decode leave a null image, and since the stamp was just reset, hasItem()
    // then turns false and nothing is painted.
    _signature = inkedBlack(QImage::fromData(png));
    _certified = certified;
    update();
}

void PlacementPreview::setRotation(double degrees) {
    if (degrees == _rotation) return;
    // Repainting the footprint both before and after the change erases the old drawing and paints
    // the new one without repainting the whole layer.
    update(_footprint());
    _rotation = degrees;
    update(_footprint());
}

void PlacementPreview::clearItem() {
    if (!hasItem()) return;
    _stamp.reset();
    _signature = QImage();
    _signaturePng.clear();
    update();
}

void PlacementPreview::setHover(std::optional<QPointF> centre, double width) {
    if (centre == _centre && width == _width) return;
    update(_footprint());
    _centre = centre;
    _width = width;
    update(_footprint());
}

QRect PlacementPreview::_footprint() const {
    if (!_centre || _width <= 0) return {};
    // The turned item fits in a circle around its centre; the badge reaches a little further.
    const double radius = _width * 0.75 + kBadge + 8;
    return QRectF(_centre->x() - radius, _centre->y() - radius, 2 * radius, 2 * radius).toAlignedRect();
}

void PlacementPreview::paintEvent(QPaintEvent*) {
    // Nothing is drawn without a hover centre, a positive width and an item.
    if (!_centre || _width <= 0 || !hasItem()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(kOpacity);
    p.translate(*_centre);
    // After translating to the centre and rotating, the item is drawn around the origin so it
    // turns about its own centre.
    p.rotate(_rotation);  // clockwise on screen
    const double w = _width;
    if (!_signature.isNull()) {
        // The signature is fitted into width w and height at most 4w, keeping its aspect ratio: a
        // 400 by 100 image at w = 200 draws 200 by 50.
        const QSizeF size = QSizeF(_signature.size()).scaled(QSizeF(w, w * 4), Qt::KeepAspectRatio);
        const QRectF target(-size.width() / 2, -size.height() / 2, size.width(), size.height());
        p.drawImage(target, _signature);
        if (_certified) {
            // The badge overlaps the signature's top-right corner, reaching 6 pixels past its
            // right edge and 6 above its top.
            const QRectF badge(target.right() + 6 - kBadge, target.top() - 6, kBadge, kBadge);
            p.setPen(Qt::NoPen);
            p.setBrush(theme::certificateBadgeBackground);
            p.drawEllipse(badge);
            // The icon is kBadge - 6 = 16 pixels, inset 3 pixels on each side of the 22-pixel
            // circle.
            p.drawPixmap(badge.adjusted(3, 3, -3, -3).topLeft(),
                         icons::pixmap(QStringLiteral("workspace_premium"), int(kBadge - 6),
                                       theme::certificateBadgeIcon, devicePixelRatioF()));
        }
        return;
    }
    const QColor colour = _stamp->color();
    // The stamp frame is w by 0.32w with a pen of w / 75: at w = 150 it is 150 by 48 with a
    // 2-pixel border.
    const double h = 0.32 * w;
    const QRectF box(-w / 2, -h / 2, w, h);
    p.setPen(QPen(colour, w / 75));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    QFont font = this->font();
    font.setBold(true);
    // The label's pixel size is 11% of the width, never below 1.
    font.setPixelSize(std::max(1, int(std::lround(0.11 * w))));
    // The label may use the width minus a 4% margin on each side: 138 of 150.
    const double room = w - 2 * 0.04 * w;
    const double textWidth = QFontMetricsF(font).horizontalAdvance(_stamp->label);
    p.setFont(font);
    p.setPen(colour);
    // A label wider than the room is drawn with the painter scaled by room / textWidth, and the
    // box is divided by the same factor so it lands on the same screen area; a 180-wide label with
    // room 138 is scaled by about 0.77.
    if (textWidth > room && textWidth > 0) {
        const double shrink = room / textWidth;  // scaled down to fit
        p.scale(shrink, shrink);
        p.drawText(QRectF(box.left() / shrink, box.top() / shrink, box.width() / shrink, box.height() / shrink),
                   Qt::AlignCenter, _stamp->label);
    } else {
        p.drawText(box, Qt::AlignCenter, _stamp->label);
    }
}

// --- Banner -----------------------------------------------------------------------------

PlacementBanner::PlacementBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PlacementBanner"));
    setAccessibleName(QStringLiteral("Placement"));
    setAttribute(Qt::WA_NoSystemBackground);

    _pill = new QWidget(this);
    _pill->setObjectName(QStringLiteral("PlacementBannerPill"));
    _pill->setAttribute(Qt::WA_StyledBackground);
    // One style sheet on the pill styles both the pill and the chip by object name, which works
    // because the chip is the pill's child.
    _pill->setStyleSheet(QStringLiteral("#PlacementBannerPill { background: %1; border-radius: 18px; }"
                                        "#PlacementBannerChip { background: %2; color: %3; border-radius: 9px;"
                                        " padding: 2px 8px; }")
                             .arg(theme::placementBanner.name(), theme::placementChip.name(), theme::white.name()));
    auto* row = new QHBoxLayout(_pill);
    row->setContentsMargins(16, 6, 8, 6);
    row->setSpacing(12);

    _prompt = new QLabel(_pill);
    QFont promptFont = _prompt->font();
    promptFont.setWeight(QFont::DemiBold);
    _prompt->setFont(promptFont);
    QPalette palette = _prompt->palette();
    palette.setColor(QPalette::WindowText, theme::white);
    _prompt->setPalette(palette);
    row->addWidget(_prompt);

    _chip = new QLabel(_pill);
    _chip->setObjectName(QStringLiteral("PlacementBannerChip"));
    QFont chipFont = _chip->font();
    chipFont.setPointSizeF(11.5);
    // The interface font's default figures are tabular, so the numbers do not jump.
    _chip->setFont(chipFont);
    row->addWidget(_chip);

    _cancel = new QPushButton(QStringLiteral("Cancel (Esc)"), _pill);
    _cancel->setFlat(true);
    _cancel->setCursor(Qt::PointingHandCursor);
    // Tab focus only, so clicking Cancel does not take keyboard focus.
    _cancel->setFocusPolicy(Qt::TabFocus);
    _cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; border: none; padding: 4px 8px; }"
                                          "QPushButton:hover { text-decoration: underline; }")
                               .arg(theme::white.name()));
    connect(_cancel, &QPushButton::clicked, this, &PlacementBanner::cancelRequested);
    row->addWidget(_cancel);
}

QString PlacementBanner::chipText(double widthRatio, double rotation) {
    // A ratio of 0.254 and rotation of -14.6 show as "25% · -15°", both rounded to the nearest
    // whole number.
    return QStringLiteral("%1% · %2°   ⇧scroll size · ⌃scroll rotate")
        .arg(std::lround(widthRatio * 100))
        .arg(std::lround(rotation));
}

void PlacementBanner::setTexts(const QString& prompt, const std::optional<QString>& chip) {
    // isVisibleTo(this) reflects the chip's own shown state even while the banner itself is
    // hidden, so the comparison holds before the banner is first shown.
    const bool changed = prompt != _prompt->text() || chip.has_value() != _chip->isVisibleTo(this) ||
                         (chip && *chip != _chip->text());
    if (!changed) return;
    _prompt->setText(prompt);
    _chip->setText(chip.value_or(QString()));
    _chip->setVisible(chip.has_value());
    _place();
}

QString PlacementBanner::prompt() const { return _prompt->text(); }

std::optional<QString> PlacementBanner::chip() const {
    // Same visibility test as setTexts, so a hidden chip reads back as none.
    if (!_chip->isVisibleTo(this)) return std::nullopt;
    return _chip->text();
}

void PlacementBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _place();
}

void PlacementBanner::_place() {
    // adjustSize before sizeHint makes the pill's size follow texts that were just changed.
    _pill->adjustSize();
    const QSize size = _pill->sizeHint();
    // The pill is centred horizontally, 12 pixels from the top, and the mask is rebuilt from its
    // new geometry after every resize or text change.
    _pill->setGeometry((width() - size.width()) / 2, 12, size.width(), size.height());
    // Only the pill takes pointer events; beside it they reach the page.
    setMask(QRegion(_pill->geometry()));
}

}  // namespace vellumor
