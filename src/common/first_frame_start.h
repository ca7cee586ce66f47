#pragma once

#include <QPointer>
#include <QQuickWindow>
#include <functional>

// Starts a screen's first load once the window has drawn the screen, so that a visit shows at
// once what the section's service kept from the last one and the read does not hold up that
// frame. The screen's state hands on its window and its componentComplete(); a load the screen
// starts by itself before then (markStarted) makes the first-frame one unnecessary.
class FirstFrameStart {
public:
    FirstFrameStart(QObject *owner, std::function<void()> start);
    FirstFrameStart(const FirstFrameStart &) = delete;
    FirstFrameStart &operator=(const FirstFrameStart &) = delete;

    QQuickWindow *window() const { return m_window; }
    // False when the window is the one already held.
    bool setWindow(QQuickWindow *window);
    void componentComplete();
    void markStarted() { m_started = true; }

private:
    void armOnNextFrame();

    QObject *m_owner;
    std::function<void()> m_start;
    QPointer<QQuickWindow> m_window;
    bool m_completed = false;
    bool m_started = false;
};
