#pragma once
// The fixed set of stamps a user can place.
#include <QColor>
#include <QList>
#include <QString>

namespace vellumor {

// The small vector drawing beside a stamp's label.
enum class StampGlyph { check, cross, ban, eye, flag, clock, doc, lock, pen, star, inbox, badge };

struct StampPreset {
    QString label;
    int red = 0;
    int green = 0;
    int blue = 0;
    QString icon;  // Material icon name shown for the preset in the stamp dialog
    StampGlyph glyph = StampGlyph::check;

    // Opaque, from the low eight bits of each channel.
    QColor color() const { return QColor(red & 0xFF, green & 0xFF, blue & 0xFF); }
    bool operator==(const StampPreset&) const = default;

    // The thirteen presets in the order the stamp dialog shows them.
    static const QList<StampPreset>& all();
    // The preset with this label (exact), or none.
    static const StampPreset* byLabel(const QString& label);
};

}  // namespace vellumor
