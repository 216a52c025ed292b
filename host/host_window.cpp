#include "host/host_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QVBoxLayout>

#include "host/title_bar_theme.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace host {

HostWindow::HostWindow() {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Vellumor"));
    move(10, 10);
    resize(1280, 720);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _windowManager = std::make_unique<vellumor::WidgetWindowManager>(this, [this] { showWhenPainted(); });
    applyTitleBarTheme(this);
}

HostWindow::~HostWindow() {
    // The content talks to the window manager while it shuts down, so it goes first.
    delete _content;
    _content = nullptr;
}

void HostWindow::embedContent(QWidget* content) {
    if (_content) {
        layout()->removeWidget(_content);
        _content->deleteLater();
    }
    _content = content;
    if (!content) return;
    content->setParent(this);
    layout()->addWidget(content);
    content->setFocus();
}

void HostWindow::showWhenPainted() {
    if (_content) {
        // Lays out and paints the content once, so the first visible frame is complete.
        _content->resize(size());
        (void)_content->grab();
    }
    show();
    applyTitleBarTheme(this);
}

void HostWindow::bringToFront(const QByteArray& activationToken) {
    // Wayland compositors grant focus to the holder of the launch's token.
    if (!activationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", activationToken);
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (!isVisible()) return;  // still starting: it shows and focuses itself when ready
    raise();
    activateWindow();
    if (!isActiveWindow()) QApplication::alert(this);
}

void HostWindow::closeEvent(QCloseEvent* event) {
    if (_windowManager->handleCloseRequest())
        event->accept();
    else
        event->ignore();
}

void HostWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && _content) _content->setFocus();
    QWidget::changeEvent(event);
}

bool HostWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
#ifdef Q_OS_WIN
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED) applyTitleBarTheme(this);
#endif
    return QWidget::nativeEvent(eventType, message, result);
}

}  // namespace host
