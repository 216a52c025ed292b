#pragma once
// Every colour, radius and size of the dark theme. No colour literal lives
// anywhere else in the program.
#include <QColor>
#include <QString>

class QApplication;

namespace theme {

// Brand and surfaces.
inline const QColor seed{0x1E, 0x3A, 0x8A};
inline const QColor primary{0x5B, 0x8D, 0xEF};
inline const QColor primaryContainer{0x1F, 0x36, 0x66};
inline const QColor surface{0x15, 0x18, 0x1E};
inline const QColor surfaceRaised{0x1B, 0x1F, 0x27};
inline const QColor surfaceHigh{0x23, 0x28, 0x33};
inline const QColor outline{0x2A, 0x30, 0x3B};
inline const QColor text{0xE8, 0xEB, 0xF0};
inline const QColor textMuted{0x98, 0xA1, 0xB0};
inline const QColor error{0xF8, 0x71, 0x71};
inline const QColor success{0x34, 0xD3, 0x99};
inline const QColor warning{0xFB, 0xBF, 0x24};
inline const QColor info{0x38, 0xBD, 0xF8};
inline const QColor pageBackground{0x0E, 0x10, 0x14};
inline const QColor windowBackground{15, 17, 21};
inline const QColor documentGlow{0x18, 0x1C, 0x24};
inline const QColor dropOverlay{0x0B, 0x12, 0x20};
inline const QColor busyOverlay{0x0A, 0x0C, 0x10};
inline const QColor welcomeGradientEnd{0x9D, 0xB8, 0xF0};
inline const QColor placementBanner{0xFF, 0x8F, 0x00};
inline const QColor placementChip{0x3E, 0x27, 0x00};  // the size-and-angle chip on the banner
inline const QColor certificateBadgeBackground{0xBB, 0xDE, 0xFB};
inline const QColor certificateBadgeIcon{0x15, 0x65, 0xC0};
inline const QColor white{0xFF, 0xFF, 0xFF};
inline const QColor black{0x00, 0x00, 0x00};

// PDF viewer: the dark field around the pages, the pages themselves and what
// is drawn over them.
inline const QColor viewerBackground = pageBackground;
inline const QColor viewerPage = white;
inline const QColor viewerPageShadow{0x00, 0x00, 0x00, 0x70};
inline const QColor viewerSelection{0x5B, 0x8D, 0xEF, 0x66};
inline const QColor viewerSearchMatch{0xFA, 0xCC, 0x15, 0x66};
inline const QColor viewerCurrentMatch{0xF9, 0x73, 0x16, 0x99};

// Thumbnails: the ground of a page without a picture and its icon.
inline const QColor thumbnailPlaceholder{0xE3, 0xE6, 0xEB};
inline const QColor thumbnailPlaceholderIcon{0x94, 0x9C, 0xAA};

// Sizes in logical pixels.
constexpr int toolbarHeight = 52;
constexpr int cardRadius = 12;
constexpr int themeAnimationMs = 200;

// Toasts: cards at most this wide, the stack this far below the window's top
// edge, the entrance this long.
constexpr int toastMaxWidth = 460;
constexpr int toastTopOffset = 64;
constexpr int toastEntranceMs = 220;
constexpr double toastMessagePx = 13.5;
constexpr double toastBorderOpacity = 0.45;
constexpr int tabBarHeight = 38;
constexpr int tabWidth = 172;
constexpr int searchBarHeight = 48;
constexpr int sidebarWidth = 268;

// Design text sizes are given in points of a 96-dpi logical pixel grid; Qt's
// point sizes assume 72 per inch. Every conversion goes through here.
constexpr double pxToPt(double px) { return px * 72.0 / 96.0; }

// A colour with the given opacity (0..1).
QColor withOpacity(const QColor& colour, double opacity);

// "#RRGGBB" or "rgba(r,g,b,a)" for stylesheets.
QString css(const QColor& colour);

// Sets the Fusion style, the dark palette and the one stylesheet.
void apply(QApplication& app);

}  // namespace theme
