#pragma once
// Glyph widths of the standard Type 1 fonts we draw with, from their public
// Adobe font metrics, indexed by WinAnsi code.
#include <QByteArray>
#include <QString>

namespace vellumor::pdf {

enum class StandardFont { helvetica, helveticaBold };

namespace standard_font_metrics {

// "Helvetica" or "Helvetica-Bold".
const char* baseFontName(StandardFont font);
// The width of one WinAnsi code in thousandths of the font size; codes without
// a glyph have width 0.
int glyphWidth(StandardFont font, unsigned char winAnsiCode);
// Ascender and descender (negative) in thousandths of the font size.
int ascender(StandardFont font);
int descender(StandardFont font);
// The text as WinAnsi codes; characters WinAnsi cannot show become '?'.
QByteArray toWinAnsi(const QString& text);
// The sum of the glyph widths in thousandths of the font size.
int textWidthUnits(StandardFont font, const QByteArray& winAnsi);

}  // namespace standard_font_metrics
}  // namespace vellumor::pdf
