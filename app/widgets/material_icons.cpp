/*
 * Draws glyphs of the Material Icons font, by ligature name, into pixmaps and icons. fontFamily
 * finds the font once per process: it uses an installed family if there is one, and otherwise
 * loads the font file from one of two fixed paths. An empty family makes every pixmap a
 * transparent blank. icon builds a normal rendering in the given colour and a disabled one in a
 * faded muted colour, both at the application's device pixel ratio.
 */
#include "widgets/material_icons.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QStandardPaths>

#include "main/theme.h"

namespace icons {

QString fontFamily() {
    // A function-local static, so the lookup, any font loading and the warning happen at most
    // once, on the first call.
    static const QString family = [] {
        const QString wanted = QStringLiteral("Material Icons");
        if (QFontDatabase::families().contains(wanted)) return wanted;
        // Not known to fontconfig: load the Debian package's file directly.
        for (const QString& path : {QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/"
                                                   "MaterialIcons-Regular.ttf"),
                                    QStringLiteral("/usr/local/share/fonts/MaterialIcons-Regular.ttf")}) {
            const int id = QFontDatabase::addApplicationFont(path);
            if (id >= 0) {
                const QStringList families = QFontDatabase::applicationFontFamilies(id);
                // Uses the first family that the loaded file registers.
                if (!families.isEmpty()) return families.first();
            }
        }
        qWarning("The Material Icons font is not installed; icons will be blank.");
        return QString();
    }();
    return family;
}

QFont font(double pixelSize) {
    QFont f(fontFamily());
    // Rounds to whole pixels, with 1 as the lowest value, so a fractional or zero size still gives
    // a valid font.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QPixmap pixmap(const QString& name, int pixelSize, const QColor& colour, qreal devicePixelRatio) {
    // The pixmap is sized in device pixels, rounded up: 20 logical pixels at ratio 1.5 give 30
    // device pixels. With the ratio set, the painter works in logical units, so the text box stays
    // pixelSize square.
    const int side = qCeil(pixelSize * devicePixelRatio);
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(devicePixelRatio);
    if (fontFamily().isEmpty()) return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font(pixelSize));
    p.setPen(colour);
    p.drawText(QRectF(0, 0, pixelSize, pixelSize), Qt::AlignCenter, name);
    return pm;
}

QIcon icon(const QString& name, const QColor& colour, int pixelSize) {
    QIcon result;
    // qGuiApp is null when no GUI application exists; the ratio then falls back to 1.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    result.addPixmap(pixmap(name, pixelSize, colour, dpr), QIcon::Normal);
    result.addPixmap(pixmap(name, pixelSize, theme::withOpacity(theme::textMuted, 0.45), dpr), QIcon::Disabled);
    return result;
}

}  // namespace icons
