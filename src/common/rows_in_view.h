#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Keeps a list view's rows shown only while some part of them lies inside the view's frame. The
// view clips the rest away, yet keeps some of them (its current row, rows it holds ready for
// scrolling), and accessibility takes an item that is visible for a shown one: a screen reader
// would read rows nobody sees, over the rows that are there. The row with the keyboard focus
// stays as it is, so that hiding it never moves the focus.
class RowsInView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)

public:
    using QObject::QObject;

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);

signals:
    void viewChanged();

private slots:
    void schedule();

private:
    void watchRows();
    void update();

    QPointer<QQuickItem> m_view;
    QPointer<QQuickItem> m_content;
    bool m_scheduled = false;
};
