#pragma once
// Making Vellumor the desktop's default PDF application. On Linux the
// freedesktop tools do it: the desktop entry "vellumor.desktop" must be
// installed in an applications folder, and xdg-mime (xdg-utils) reads and
// changes the default for application/pdf.
#include <QCoroTask>
#include <QString>

namespace vellumor {

class DefaultPdfApp {
public:
    static QString desktopEntry() { return QStringLiteral("vellumor.desktop"); }
    static constexpr int timeoutMs = 10000;

    // The entry is installed in an XDG applications folder and xdg-mime is found.
    static bool available();
    // `xdg-mime query default application/pdf` names our entry.
    static QCoro::Task<bool> isDefault();
    // `xdg-mime default vellumor.desktop application/pdf`; true when it ended well.
    static QCoro::Task<bool> makeDefault();
};

}  // namespace vellumor
