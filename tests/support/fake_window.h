/*
 * Stands in for vellumor::WindowManager in tests. Its public fields record the title, listeners,
 * close prevention and destroy() calls, and tests read or set them directly; the size, colour and
 * show calls do nothing.
 */
#pragma once
// A window manager that records what the editor asks of its window.
#include <QList>
#include <stdexcept>

#include "platform/window_manager.h"

namespace testing_support {

class FakeWindow : public vellumor::WindowManager {
public:
    QString windowTitle;
    QList<vellumor::WindowListener*> listeners;
    bool preventClose = false;
    int destroyed = 0;
    // When true, setTitle() throws std::runtime_error before storing anything, so windowTitle
    // keeps its old value.
    bool failing = false;

    // Calls ready at once, so the caller's continuation runs before this returns.
    void waitUntilReadyToShow(const vellumor::WindowOptions&, std::function<void()> ready) override { ready(); }
    void setTitle(const QString& title) override {
        if (failing) throw std::runtime_error("window gone");
        windowTitle = title;
    }
    QString title() const override { return windowTitle; }
    void setSize(const QSize&) override {}
    QSize size() const override { return {}; }
    void setMinimumSize(const QSize&) override {}
    QSize minimumSize() const override { return {}; }
    void center() override {}
    void setBackgroundColor(const QColor&) override {}
    void show() override {}
    void focus() override {}
    bool isVisible() const override { return true; }
    void setPreventClose(bool prevent) override { preventClose = prevent; }
    bool isPreventClose() const override { return preventClose; }
    void destroy() override { ++destroyed; }
    // Adding the same listener twice stores it twice, and removeListener() drops every copy.
    void addListener(vellumor::WindowListener* listener) override { listeners.append(listener); }
    void removeListener(vellumor::WindowListener* listener) override { listeners.removeAll(listener); }
};

}  // namespace testing_support
