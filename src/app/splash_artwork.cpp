#include "app/splash_artwork.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>

SplashArtwork::SplashArtwork(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The fonts a Text would take: the application's, at the splash's sizes.
    m_titleFont = QGuiApplication::font();
    m_titleFont.setPixelSize(28);
    m_titleFont.setBold(true);
    m_subtitleFont = QGuiApplication::font();
    m_subtitleFont.setPixelSize(16);
    layOut();
}

void SplashArtwork::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    layOut();
    emit textChanged();
}

void SplashArtwork::setSubtitle(const QString &subtitle)
{
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    layOut();
    emit textChanged();
}

QRectF SplashArtwork::logoRect() const
{
    const qreal inset = (tileSize - logoSize) / 2;
    return m_tile.adjusted(inset, inset, -inset, -inset);
}

QString SplashArtwork::logoFile(qreal dpr)
{
    const int ratio = std::clamp(qRound(dpr), 1, 3);
    return ratio == 1 ? QStringLiteral(":/Velora/assets/logo/splash-logo.png")
                      : QStringLiteral(":/Velora/assets/logo/splash-logo@%1x.png").arg(ratio);
}

// A line of text is as tall as the font's ascent and descent together, rounded up to a whole
// point, and as wide as its advance: the box a Text gives it.
void SplashArtwork::layOut()
{
    const QFontMetricsF title(m_titleFont);
    const QFontMetricsF subtitle(m_subtitleFont);
    const QSizeF titleSize(title.horizontalAdvance(m_title), std::ceil(title.ascent() + title.descent()));
    const QSizeF subtitleSize(subtitle.horizontalAdvance(m_subtitle),
                              std::ceil(subtitle.ascent() + subtitle.descent()));
    const qreal width = 2 * std::ceil(std::max({tileSize, titleSize.width(), subtitleSize.width()}) / 2);
    const qreal centre = width / 2;

    m_tile = QRectF(centre - tileSize / 2, 0, tileSize, tileSize);
    m_titleBox = QRectF(QPointF(centre - titleSize.width() / 2, m_tile.bottom() + titleGap), titleSize);
    m_subtitleBox =
        QRectF(QPointF(centre - subtitleSize.width() / 2, m_titleBox.bottom() + subtitleGap), subtitleSize);
    m_titleBaseline = m_titleBox.top() + title.ascent();
    m_subtitleBaseline = m_subtitleBox.top() + subtitle.ascent();
    setImplicitSize(width, m_subtitleBox.bottom());
    update();
    emit layoutChanged();
}

void SplashArtwork::paint(QPainter *painter)
{
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1;
    // Glyphs start on a whole device pixel, where a Text's hinted glyphs are drawn too.
    const auto onPixel = [dpr](QPointF point) {
        return QPointF(std::round(point.x() * dpr) / dpr, std::round(point.y() * dpr) / dpr);
    };

    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(m_tile, tileRadius, tileRadius);
    // At a whole ratio the file's pixels are copied as they are; at another one it is scaled.
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(logoRect(), QImage(logoFile(dpr)));

    painter->setPen(Qt::white);
    painter->setFont(m_titleFont);
    painter->drawText(onPixel({m_titleBox.left(), m_titleBaseline}), m_title);
    painter->setPen(QColor::fromRgbF(1, 1, 1, 0.7));
    painter->setFont(m_subtitleFont);
    painter->drawText(onPixel({m_subtitleBox.left(), m_subtitleBaseline}), m_subtitle);
}
