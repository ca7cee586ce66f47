/*
 * Shows queued messages one at a time. The message on screen stays at the front of m_queue until
 * dismiss() removes it, and one timer serves both the display time and the gap after it; m_showing
 * tells which of the two has just ended.
 */
#include "app/snack_queue.h"

#include "app/my_app.h"

#include <QQmlEngine>

SnackQueue::SnackQueue(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_showing) {
            dismiss();
        } else {
            showNext();
        }
    });
}

SnackQueue *SnackQueue::create(QQmlEngine *, QJSEngine *)
{
    SnackQueue *queue = MyApp::instance()->snacks();
    QJSEngine::setObjectOwnership(queue, QJSEngine::CppOwnership);
    return queue;
}

QColor SnackQueue::defaultBackground()
{
    return QColor(0xFF2D3130);
}

void SnackQueue::show(const QString &text, const QColor &background, int durationMs)
{
    // An invalid colour or a duration of zero or less falls back to the default.
    m_queue.push_back({text, background.isValid() ? background : defaultBackground(),
                       durationMs > 0 ? durationMs : defaultDurationMs});
    // The first message of an idle queue shows at once; later ones wait their turn.
    if (!m_showing && !m_timer.isActive())
        showNext();
}

void SnackQueue::dismiss()
{
    if (!m_showing)
        return;
    // Cleared before the signal, so that views reading the properties get empty values instead of
    // the next message's.
    m_showing = false;
    m_queue.pop_front();
    emit currentChanged();
    if (!m_queue.empty())
        m_timer.start(gapMs);
    else
        m_timer.stop();
}

void SnackQueue::showNext()
{
    if (m_queue.empty())
        return;
    m_showing = true;
    ++m_serial;
    emit currentChanged();
    m_timer.start(m_queue.front().durationMs);
}
