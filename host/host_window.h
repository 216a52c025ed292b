#pragma once
// The one top-level window. It embeds the application root as its only child
// and shows itself only once that content has painted.
#include <QWidget>
#include <memory>

#include "platform/widget_window_manager.h"

namespace host {

class HostWindow : public QWidget {
    Q_OBJECT
public:
    HostWindow();
    ~HostWindow() override;

    vellumor::WidgetWindowManager* windowManager() const { return _windowManager.get(); }
    // Makes `content` the only child, filling the client area, focused.
    void embedContent(QWidget* content);
    QWidget* content() const { return _content; }
    // Paints the content once off screen, then shows the window.
    void showWhenPainted();
    // Raises the window for a later launch: restored when minimised, focused
    // with the launch's activation token, or flashed where the desktop keeps
    // the focus elsewhere.
    void bringToFront(const QByteArray& activationToken);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::unique_ptr<vellumor::WidgetWindowManager> _windowManager;
    QWidget* _content = nullptr;
};

}  // namespace host
