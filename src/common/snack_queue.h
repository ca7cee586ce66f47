#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>

// One message for the person at the desk: its text, the colour it shows on and how long it stays.
// A section says what the message is and, when its messages are briefer than the usual four
// seconds, how long it needs; of() picks the look. The fields are the queue's own, read by the
// bar that shows them.
struct SnackMessage {
    // What a message is; its colour follows.
    enum Kind {
        Error,        // red
        Success,      // green
        MissingInput, // orange: something to fill in before anything is sent
        Notice,       // the bar's own dark colour
    };
    // How long it stays.
    enum Length {
        Standard, // 4 s
        Short,    // 3 s
        Brief,    // 2 s
    };

    static constexpr int standardDurationMs = 4000;

    QString text;
    QColor background; // invalid: the bar's own colour
    int durationMs = standardDurationMs;

    static SnackMessage of(Kind kind, const QString &text, Length length = Standard);
    static QColor backgroundOf(Kind kind);
    static int durationOf(Length length);

    friend bool operator==(const SnackMessage &, const SnackMessage &) = default;
};

// The application's snack messages: shown one after another in the order raised, each with
// its own text, background and duration, above whatever page is shown. It belongs to the
// application root, not to a section, so a message raised by a page that closes right after
// still appears.
class SnackQueue : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    Q_PROPERTY(QColor background READ background NOTIFY currentChanged)
    Q_PROPERTY(int durationMs READ durationMs NOTIFY currentChanged)
    // Changes with every message, so a view can restart its entrance even for equal texts.
    Q_PROPERTY(int serial READ serial NOTIFY currentChanged)
    // How much of the bottom of the page the bar that shows the messages covers now (0 while
    // none shows): the bar says so, and a floating button rises above it, as in Material.
    Q_PROPERTY(qreal barHeight READ barHeight WRITE setBarHeight NOTIFY barHeightChanged)

public:
    static constexpr int defaultDurationMs = SnackMessage::standardDurationMs;
    // Pause between two messages, in which the previous one leaves the screen.
    static constexpr int gapMs = 250;

    explicit SnackQueue(QObject *parent);

    void show(SnackMessage::Kind kind, const QString &text,
              SnackMessage::Length length = SnackMessage::Standard)
    {
        show(SnackMessage::of(kind, text, length));
    }
    // Without a background the message has the theme's dark snack colour; without a duration,
    // the standard one.
    void show(const SnackMessage &message);
    // Ends the message shown now (its close button, or a test); the next one follows.
    Q_INVOKABLE void dismiss();

    bool showing() const { return m_showing; }
    QString text() const { return m_showing ? m_queue.front().text : QString(); }
    QColor background() const { return m_showing ? m_queue.front().background : QColor(); }
    int durationMs() const { return m_showing ? m_queue.front().durationMs : 0; }
    int serial() const { return m_serial; }
    qreal barHeight() const { return m_barHeight; }
    void setBarHeight(qreal height);
    // Messages waiting behind the one shown.
    int pending() const { return int(m_queue.size()) - (m_showing ? 1 : 0); }

    static QColor defaultBackground();

signals:
    void currentChanged();
    void barHeightChanged();

private:
    void showNext();

    std::deque<SnackMessage> m_queue;
    bool m_showing = false;
    int m_serial = 0;
    qreal m_barHeight = 0;
    QTimer m_timer;
};
