#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// Twelve dots on a circle that fade in turn: the dot `phase` has just passed is brightest and
// fullest, the ones behind it fade and shrink. Painted into one texture, so that a window whose
// first frame shows the ring compiles no shader for shapes of a solid colour.
class DotRing : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal phase READ phase WRITE setPhase NOTIFY phaseChanged)

public:
    static constexpr int dots = 12;

    explicit DotRing(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // From 0 to `dots`, where the brightest dot is.
    qreal phase() const { return m_phase; }
    void setPhase(qreal phase);

    void paint(QPainter *painter) override;

signals:
    void colorChanged();
    void phaseChanged();

private:
    QColor m_color = Qt::white;
    qreal m_phase = 0;
};
