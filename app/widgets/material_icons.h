#pragma once
// Icons drawn from the Material Icons font by ligature name ("rotate_right",
// "delete_outline", "auto_awesome" …).
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace icons {

// The family of the Material Icons font; empty when the font is not installed.
QString fontFamily();
QFont font(double pixelSize);

// A pixmap of the glyph `name` at `pixelSize` logical pixels for `devicePixelRatio`.
QPixmap pixmap(const QString& name, int pixelSize, const QColor& colour, qreal devicePixelRatio = 1.0);

// An icon with normal and disabled renderings.
QIcon icon(const QString& name, const QColor& colour, int pixelSize = 20);

}  // namespace icons
