/*
 * Draws the ring afresh from colour and phase at each paint; the setters store a value, request a
 * repaint and notify, and do nothing when the value is unchanged.
 */
#include "app/dot_ring.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

DotRing::DotRing(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void DotRing::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged();
}

void DotRing::setPhase(qreal phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    update();
    emit phaseChanged();
}

void DotRing::paint(QPainter *painter)
{
    const qreal size = std::min(width(), height());
    const qreal dot = size * 0.15;
    // Keeps a full-size dot inside the item: at size 100 the dot is 15 wide and its centre 42.5
    // out, so it ends at 50.
    const qreal orbit = size / 2 - dot / 2;
    const QPointF centre(width() / 2, height() / 2);
    painter->setPen(Qt::NoPen);
    for (int i = 0; i < dots; ++i) {
        const qreal angle = i * std::numbers::pi / (dots / 2);
        // How far behind the phase the dot is, in dots.
        const qreal age = std::fmod(std::fmod(m_phase - i, dots) + dots, dots);
        // At phase 2, dot 11 has age 3 and freshness 0.75, while dot 3, next in turn, has age 11
        // and about 0.08, which the opacity floor lifts to 0.15.
        const qreal freshness = std::max(0.0, 1 - age / dots);
        QColor shade = m_color;
        shade.setAlphaF(m_color.alphaF() * std::max(0.15, freshness));
        painter->setBrush(shade);
        const qreal radius = dot / 2 * (0.6 + 0.4 * freshness);
        painter->drawEllipse(centre + QPointF(std::sin(angle) * orbit, -std::cos(angle) * orbit), radius,
                             radius);
    }
}
