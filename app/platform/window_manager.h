#pragma once
// What the application may ask of its top-level window. The host program
// provides the implementation; the editor reaches it only through `_window`.
#include <QColor>
#include <QSize>
#include <QString>
#include <functional>

namespace vellumor {

struct WindowOptions {
    QSize size;
    QSize minimumSize;
    bool center = true;
    QColor backgroundColor;
    QString title;
};

class WindowListener {
public:
    virtual ~WindowListener() = default;
    // A close request while closing is prevented.
    virtual void onWindowClose() {}
};

class WindowManager {
public:
    virtual ~WindowManager() = default;

    // Applies the options, then runs `ready` once the window can be shown
    // without flashing unpainted content.
    virtual void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> ready) = 0;

    virtual void setTitle(const QString& title) = 0;
    virtual QString title() const = 0;
    virtual void setSize(const QSize& size) = 0;
    virtual QSize size() const = 0;
    virtual void setMinimumSize(const QSize& size) = 0;
    virtual QSize minimumSize() const = 0;
    // Centres on the display holding the pointer, the primary display when none does.
    virtual void center() = 0;
    virtual void setBackgroundColor(const QColor& colour) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual bool isVisible() const = 0;
    // While set, a close request does not close the window but reaches the
    // listeners as onWindowClose.
    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;
    // Closes the window for good, whatever setPreventClose says.
    virtual void destroy() = 0;

    virtual void addListener(WindowListener* listener) = 0;
    virtual void removeListener(WindowListener* listener) = 0;
};

}  // namespace vellumor
