#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <deque>

class QJSEngine;
class QQmlEngine;

// The application's snack messages: shown one after another in the order raised, each with
// its own text, background and duration, above whatever page is shown. Owned by MyApp, so a
// message raised by a page that closes right after still appears.
class SnackQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    Q_PROPERTY(QColor background READ background NOTIFY currentChanged)
    Q_PROPERTY(int durationMs READ durationMs NOTIFY currentChanged)
    // Changes with every message, so a view can restart its entrance even for equal texts.
    Q_PROPERTY(int serial READ serial NOTIFY currentChanged)

public:
    static constexpr int defaultDurationMs = 4000;
    // Pause between two messages, in which the previous one leaves the screen.
    static constexpr int gapMs = 250;

    // No default argument: QML must take the root's queue through create(), and Qt 6.4 would
    // rather default-construct a singleton of its own when it can.
    explicit SnackQueue(QObject *parent);
    static SnackQueue *create(QQmlEngine *, QJSEngine *);

    // Without a background the message has the theme's dark snack colour.
    Q_INVOKABLE void show(const QString &text, const QColor &background = QColor(),
                          int durationMs = defaultDurationMs);
    // Ends the message shown now (its close button, or a test); the next one follows.
    Q_INVOKABLE void dismiss();

    bool showing() const { return m_showing; }
    QString text() const { return m_showing ? m_queue.front().text : QString(); }
    QColor background() const { return m_showing ? m_queue.front().background : QColor(); }
    int durationMs() const { return m_showing ? m_queue.front().durationMs : 0; }
    int serial() const { return m_serial; }
    // Messages waiting behind the one shown.
    int pending() const { return int(m_queue.size()) - (m_showing ? 1 : 0); }

    static QColor defaultBackground();

signals:
    void currentChanged();

private:
    struct Message {
        QString text;
        QColor background;
        int durationMs;
    };
    void showNext();

    std::deque<Message> m_queue;
    bool m_showing = false;
    int m_serial = 0;
    QTimer m_timer;
};
