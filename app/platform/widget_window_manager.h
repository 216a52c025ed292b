#pragma once
// WindowManager over a top-level QWidget. The window forwards its close events
// to handleCloseRequest().
#include <QList>
#include <QPointer>
#include <QWidget>

#include "platform/window_manager.h"

namespace vellumor {

class WidgetWindowManager : public WindowManager {
public:
    // `showWhenPainted` shows the window after its content painted once; when
    // empty, show() simply shows the window.
    explicit WidgetWindowManager(QWidget* window, std::function<void()> showWhenPainted = {});

    void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> ready) override;
    void setTitle(const QString& title) override;
    QString title() const override;
    void setSize(const QSize& size) override;
    QSize size() const override;
    void setMinimumSize(const QSize& size) override;
    QSize minimumSize() const override;
    void center() override;
    void setBackgroundColor(const QColor& colour) override;
    void show() override;
    void focus() override;
    bool isVisible() const override;
    void setPreventClose(bool prevent) override;
    bool isPreventClose() const override;
    void destroy() override;
    void addListener(WindowListener* listener) override;
    void removeListener(WindowListener* listener) override;

    // Called by the window for every close request; true when it may close.
    bool handleCloseRequest();

private:
    QPointer<QWidget> _window;
    std::function<void()> _showWhenPainted;
    QList<WindowListener*> _listeners;
    bool _preventClose = false;
    bool _destroying = false;
};

}  // namespace vellumor
