#pragma once

#include "common/snack_queue.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

// Every snack message raised, in order. Each is dismissed as soon as it shows, so a test does
// not sit through four seconds per message; the queue still shows them one after another.
class SnackRecorder : public QObject {
public:
    struct Message {
        QString text;
        QColor background;
        int durationMs = 0;
    };

    explicit SnackRecorder(SnackQueue *queue)
        : m_queue(queue)
    {
        connect(queue, &SnackQueue::currentChanged, this, [this] {
            if (!m_queue->showing())
                return;
            m_messages.append({m_queue->text(), m_queue->background(), m_queue->durationMs()});
            QTimer::singleShot(0, m_queue, &SnackQueue::dismiss);
        });
    }

    QStringList texts() const
    {
        QStringList list;
        for (const Message &message : m_messages)
            list.append(message.text);
        return list;
    }
    const QList<Message> &messages() const { return m_messages; }
    bool waitFor(int count, int timeoutMs = 10000) const
    {
        return QTest::qWaitFor([&] { return m_messages.size() >= count; }, timeoutMs);
    }
    void clear() { m_messages.clear(); }

private:
    SnackQueue *m_queue;
    QList<Message> m_messages;
};
