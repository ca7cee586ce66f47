#pragma once

#include <QFont>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The splash screen's still picture: the logo on its white rounded tile, the title and the
// subtitle, one under the other, painted into a single texture. On a software renderer each
// kind of scene-graph material (rounded shapes, images, glyphs) costs a shader compiled before
// the first frame; one texture costs one. The item sizes itself to what it shows, an even
// number of points wide, so that the tile (and a ring of even size under it) centred in it lies
// on whole pixels: a texture drawn off the pixel grid is blurred. The rectangles tell where each
// part is painted, for the items that name them to screen readers.
class SplashArtwork : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY textChanged)
    Q_PROPERTY(QString subtitle READ subtitle WRITE setSubtitle NOTIFY textChanged)
    Q_PROPERTY(QRectF logoRect READ logoRect NOTIFY layoutChanged)
    Q_PROPERTY(QRectF titleRect READ titleRect NOTIFY layoutChanged)
    Q_PROPERTY(QRectF subtitleRect READ subtitleRect NOTIFY layoutChanged)

public:
    explicit SplashArtwork(QQuickItem *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString subtitle() const { return m_subtitle; }
    void setSubtitle(const QString &subtitle);

    QRectF logoRect() const;
    QRectF titleRect() const { return m_titleBox; }
    QRectF subtitleRect() const { return m_subtitleBox; }

    void paint(QPainter *painter) override;

signals:
    void textChanged();
    void layoutChanged();

private:
    static constexpr qreal tileSize = 120;
    static constexpr qreal tileRadius = 30;
    static constexpr qreal logoSize = 84;
    static constexpr qreal titleGap = 24;
    static constexpr qreal subtitleGap = 8;

    // The logo drawn at `dpr` device pixels per point: the file made ahead of time for the
    // nearest whole ratio, as an Image element picks it.
    static QString logoFile(qreal dpr);
    void layOut();

    QString m_title;
    QString m_subtitle;
    QFont m_titleFont;
    QFont m_subtitleFont;
    QRectF m_tile;
    QRectF m_titleBox;
    QRectF m_subtitleBox;
    qreal m_titleBaseline = 0;
    qreal m_subtitleBaseline = 0;
};
