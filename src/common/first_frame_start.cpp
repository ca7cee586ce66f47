/*
 * Runs the start callback at most once, after a frame swapped when both the window and component
 * completion are in place; the two may arrive in either order.
 */
#include "common/first_frame_start.h"

FirstFrameStart::FirstFrameStart(QObject *owner, std::function<void()> start)
    : m_owner(owner)
    , m_start(std::move(start))
{
}

bool FirstFrameStart::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return false;
    m_window = window;
    armOnNextFrame();
    return true;
}

void FirstFrameStart::componentComplete()
{
    m_completed = true;
    armOnNextFrame();
}

void FirstFrameStart::armOnNextFrame()
{
    if (!m_completed || !m_window || m_started)
        return;
    // frameSwapped comes from the render thread; the load starts on the owner's.
    QObject::connect(
        m_window, &QQuickWindow::frameSwapped, m_owner,
        [this] {
            // Changing the window can leave two connections armed, and markStarted() can come
            // after arming, so the flag is checked again on delivery.
            if (m_started)
                return;
            m_started = true;
            m_start();
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}
