#include "common/snack_queue.h"

#include "common/palette.h"

SnackMessage SnackMessage::of(Kind kind, const QString &text, Length length)
{
    return {text, backgroundOf(kind), durationOf(length)};
}

QColor SnackMessage::backgroundOf(Kind kind)
{
    switch (kind) {
    case Error:
        return QColor::fromRgba(palette::red);
    case Success:
        return QColor::fromRgba(palette::green);
    case MissingInput:
        return QColor::fromRgba(palette::orange);
    case Notice:
        break;
    }
    return {};
}

int SnackMessage::durationOf(Length length)
{
    switch (length) {
    case Short:
        return 3000;
    case Brief:
        return 2000;
    case Standard:
        break;
    }
    return standardDurationMs;
}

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

QColor SnackQueue::defaultBackground()
{
    return QColor(0xFF2D3130);
}

void SnackQueue::show(const SnackMessage &message)
{
    m_queue.push_back({message.text, message.background.isValid() ? message.background : defaultBackground(),
                       message.durationMs > 0 ? message.durationMs : defaultDurationMs});
    // The first message of an idle queue shows at once; later ones wait their turn.
    if (!m_showing && !m_timer.isActive())
        showNext();
}

void SnackQueue::setBarHeight(qreal height)
{
    if (qFuzzyCompare(height + 1, m_barHeight + 1))
        return;
    m_barHeight = height;
    emit barHeightChanged();
}

void SnackQueue::dismiss()
{
    if (!m_showing)
        return;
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
