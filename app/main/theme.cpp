/*
 * Turns the theme's colour constants into what Qt consumes. They become a dark QPalette and one
 * application stylesheet whose colours are filled in through css(). apply installs the Fusion
 * style, the palette and the stylesheet in that order.
 */
#include "main/theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace theme {

QColor withOpacity(const QColor& colour, double opacity) {
    QColor c = colour;
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

QString css(const QColor& colour) {
    // Opaque colours become "#rrggbb"; others keep the 0–255 alpha channel, so
    // withOpacity(textMuted, 0.6) gives "rgba(152,161,176,153)".
    if (colour.alpha() == 255) return colour.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

static QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, surface);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, surfaceRaised);
    p.setColor(QPalette::AlternateBase, surfaceHigh);
    p.setColor(QPalette::ToolTipBase, surfaceHigh);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, textMuted);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, surfaceRaised);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, error);
    p.setColor(QPalette::Link, primary);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, white);
    p.setColor(QPalette::Light, surfaceHigh);
    p.setColor(QPalette::Midlight, outline);
    p.setColor(QPalette::Mid, outline);
    p.setColor(QPalette::Dark, pageBackground);
    p.setColor(QPalette::Shadow, black);
    // Disabled text in windows, fields and buttons uses the muted colour at 60 % opacity instead
    // of the normal text roles.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, withOpacity(textMuted, 0.6));
    return p;
}

static QString styleSheet() {
    // Placeholders are %1 text, %2 surfaceHigh, %3 outline, %4 surfaceRaised, %5 and %8 textMuted,
    // %6 primary and %7 pageBackground. The multi-argument arg fills them in one pass, so a
    // substituted colour string is never scanned again for placeholders.
    return QStringLiteral(R"(
QToolTip { color: %1; background: %2; border: 1px solid %3; padding: 4px 6px; border-radius: 6px; }
QMenu { background: %4; color: %1; border: 1px solid %3; padding: 4px; }
QMenu::item { padding: 6px 18px; border-radius: 4px; }
QMenu::item:selected { background: %2; }
QMenu::item:disabled { color: %5; }
QPushButton { background: %2; color: %1; border: 1px solid %3; border-radius: 8px; padding: 6px 14px; }
QPushButton:hover { border-color: %6; }
QPushButton:disabled { color: %5; }
QPushButton[role="primary"] { background: %6; color: white; border: none; }
QPushButton[role="primary"]:disabled { background: %3; color: %5; }
QPushButton[role="text"] { background: transparent; color: %6; border: none; }
QPushButton[role="text"]:hover { background: %2; }
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox { background: %4; color: %1; border: 1px solid %3; border-radius: 8px; padding: 5px 8px; selection-background-color: %6; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border-color: %6; }
QScrollBar:vertical { background: %7; width: 10px; margin: 0; }
QScrollBar:horizontal { background: %7; height: 10px; margin: 0; }
QScrollBar::handle { background: %3; border-radius: 5px; min-height: 24px; min-width: 24px; }
QScrollBar::handle:hover { background: %8; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QDialog { background: %4; }
)")
        .arg(css(text), css(surfaceHigh), css(outline), css(surfaceRaised), css(textMuted), css(primary),
             css(pageBackground), css(textMuted));
}

void apply(QApplication& app) {
    // Setting the application style resets the palette to the style's own, so the dark palette
    // must come after it, and the stylesheet last.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(darkPalette());
    app.setStyleSheet(styleSheet());
}

}  // namespace theme
