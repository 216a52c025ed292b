/*
 * Carries out window requests on one top-level widget held through a QPointer, so every call does
 * nothing once the widget is deleted. waitUntilReadyToShow applies the options and runs its
 * callback one event-loop turn later. Close requests pass through handleCloseRequest, which lets
 * them through while destroying or when closing is not prevented, and otherwise tells the
 * listeners and refuses.
 */
#include "platform/widget_window_manager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTimer>

namespace vellumor {

WidgetWindowManager::WidgetWindowManager(QWidget* window, std::function<void()> showWhenPainted)
    : _window(window), _showWhenPainted(std::move(showWhenPainted)) {}

void WidgetWindowManager::waitUntilReadyToShow(const WindowOptions& options, std::function<void()> ready) {
    if (!_window) return;
    // Minimum size goes before size, and size before centring. resize clamps to a minimum that is
    // already set, and centring then uses the final size.
    if (options.minimumSize.isValid()) setMinimumSize(options.minimumSize);
    if (options.size.isValid()) setSize(options.size);
    if (options.center) center();
    if (options.backgroundColor.isValid()) setBackgroundColor(options.backgroundColor);
    if (!options.title.isNull()) setTitle(options.title);
    // Ready once the event loop has settled the new geometry.
    QTimer::singleShot(0, _window, [ready = std::move(ready)] {
        if (ready) ready();
    });
}

void WidgetWindowManager::setTitle(const QString& title) {
    if (_window) _window->setWindowTitle(title);
}

QString WidgetWindowManager::title() const { return _window ? _window->windowTitle() : QString(); }

void WidgetWindowManager::setSize(const QSize& size) {
    if (_window) _window->resize(size);
}

QSize WidgetWindowManager::size() const { return _window ? _window->size() : QSize(); }

void WidgetWindowManager::setMinimumSize(const QSize& size) {
    if (_window) _window->setMinimumSize(size);
}

QSize WidgetWindowManager::minimumSize() const { return _window ? _window->minimumSize() : QSize(); }

void WidgetWindowManager::center() {
    if (!_window) return;
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // E.g. an 800×600 window, with the available area centred at (960,520), gets its top-left at
    // (561,221), because QRect's centre rounds down.
    QRect frame(QPoint(0, 0), _window->size());
    frame.moveCenter(screen->availableGeometry().center());
    _window->move(frame.topLeft());
}

void WidgetWindowManager::setBackgroundColor(const QColor& colour) {
    if (!_window) return;
    QPalette palette = _window->palette();
    palette.setColor(QPalette::Window, colour);
    _window->setPalette(palette);
    // Auto-fill makes the widget paint the Window role set above.
    _window->setAutoFillBackground(true);
}

void WidgetWindowManager::show() {
    if (!_window) return;
    if (_showWhenPainted)
        _showWhenPainted();
    else
        _window->show();
}

void WidgetWindowManager::focus() {
    if (!_window) return;
    _window->raise();
    _window->activateWindow();
}

bool WidgetWindowManager::isVisible() const { return _window && _window->isVisible(); }

void WidgetWindowManager::setPreventClose(bool prevent) { _preventClose = prevent; }

bool WidgetWindowManager::isPreventClose() const { return _preventClose; }

void WidgetWindowManager::destroy() {
    if (!_window) return;
    // The flag makes handleCloseRequest accept the close that follows, even while closing is
    // prevented.
    _destroying = true;
    _window->close();
}

void WidgetWindowManager::addListener(WindowListener* listener) {
    // Null and duplicate listeners are ignored, so each registered listener is told once per
    // request.
    if (listener && !_listeners.contains(listener)) _listeners.append(listener);
}

void WidgetWindowManager::removeListener(WindowListener* listener) { _listeners.removeAll(listener); }

bool WidgetWindowManager::handleCloseRequest() {
    if (_destroying || !_preventClose) return true;
    // Listeners may remove themselves or destroy the window while being told.
    const auto listeners = _listeners;
    for (WindowListener* listener : listeners)
        if (_listeners.contains(listener)) listener->onWindowClose();
    return false;
}

}  // namespace vellumor
