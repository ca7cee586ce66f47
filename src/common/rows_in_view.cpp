#include "common/rows_in_view.h"

void RowsInView::setView(QQuickItem *view)
{
    if (view == m_view)
        return;
    if (m_view)
        m_view->disconnect(this);
    if (m_content)
        m_content->disconnect(this);
    m_view = view;
    m_content = view ? view->property("contentItem").value<QQuickItem *>() : nullptr;
    if (m_view) {
        connect(m_view, &QQuickItem::widthChanged, this, &RowsInView::schedule);
        connect(m_view, &QQuickItem::heightChanged, this, &RowsInView::schedule);
        // A Flickable's, by name: the class is Qt Quick's own.
        connect(m_view, SIGNAL(contentXChanged()), this, SLOT(schedule()));
        connect(m_view, SIGNAL(contentYChanged()), this, SLOT(schedule()));
    }
    if (m_content) {
        connect(m_content, &QQuickItem::childrenChanged, this, &RowsInView::watchRows);
        watchRows();
    }
    emit viewChanged();
}

void RowsInView::watchRows()
{
    // A row the view lays out again moves without the view scrolling.
    for (QQuickItem *row : m_content->childItems()) {
        connect(row, &QQuickItem::xChanged, this, &RowsInView::schedule, Qt::UniqueConnection);
        connect(row, &QQuickItem::yChanged, this, &RowsInView::schedule, Qt::UniqueConnection);
        connect(row, &QQuickItem::widthChanged, this, &RowsInView::schedule, Qt::UniqueConnection);
        connect(row, &QQuickItem::heightChanged, this, &RowsInView::schedule, Qt::UniqueConnection);
    }
    schedule();
}

// Once for everything that moved in one pass of the event loop, after the view has laid out.
void RowsInView::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &RowsInView::update, Qt::QueuedConnection);
}

void RowsInView::update()
{
    m_scheduled = false;
    if (!m_view || !m_content)
        return;
    const QRectF frame(0, 0, m_view->width(), m_view->height());
    for (QQuickItem *row : m_content->childItems()) {
        if (row->hasActiveFocus())
            continue;
        const QRectF place = row->mapRectToItem(m_view, QRectF(0, 0, row->width(), row->height()));
        row->setVisible(place.intersects(frame));
    }
}
