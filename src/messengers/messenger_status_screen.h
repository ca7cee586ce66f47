#pragma once

#include "common/live_table.h"
#include "common/section_state.h"
#include "messenger_status_list_model.h"
#include "messenger_status_record.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The state of the messenger status section: every availability report, newest first, the
// chosen chip and the cards it lets through. The reports are read once on opening and again on
// request; the chips filter what was read, without a new read.
class MessengerStatusScreenState : public SectionState {
    Q_OBJECT
    QML_ELEMENT
    // The cards shown: every report under "todos", else those of the chosen state.
    Q_PROPERTY(MessengerStatusListModel *reports READ reports CONSTANT)
    // "todos" or an availability value.
    Q_PROPERTY(QString selectedFilter READ selectedFilter NOTIFY selectedFilterChanged)
    // The chips in order, each {label, value}.
    Q_PROPERTY(QVariantList filterChips READ filterChips CONSTANT)
    // What the body says when no card is shown.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)

public:
    static inline const QString allFilter = QStringLiteral("todos");
    static inline const QString table = QStringLiteral("messenger_status_history");

    explicit MessengerStatusScreenState(QObject *parent = nullptr);

    MessengerStatusListModel *reports() { return &m_shown; }
    // Set from the start, so that the chips never show before the first read.
    bool loading() const override { return !m_opened || m_table.loading(); }
    QString selectedFilter() const { return m_selectedFilter; }
    static QVariantList filterChips();
    QString emptyText() const { return emptyTextFor(m_loaded); }
    const QList<MessengerStatusRecord> &loaded() const { return m_loaded; }
    const LiveTable &liveTable() const { return m_table; }

    // The reports a chip lets through, in list order: all of them under "todos", else those
    // whose "status" is exactly the chip's value.
    static QList<MessengerStatusRecord> shownFor(const QList<MessengerStatusRecord> &loaded,
                                                 const QString &filter);
    // "No hay mensajeros registrados" when nothing was read, else "No hay mensajeros con este estado".
    static QString emptyTextFor(const QList<MessengerStatusRecord> &loaded);

    // Opening: the first read.
    void open() override;

    // A chip: its value becomes the filter, also when it already is.
    Q_INVOKABLE void chooseFilter(const QString &value);
    // The refresh action and a pull on the list.
    Q_INVOKABLE void fetchMessengersStatus() { m_table.load(); }
    void refresh() override { fetchMessengersStatus(); }

    // The reply of a read: replaces the reports, then the cards follow.
    void setLoaded(const QList<MessengerStatusRecord> &reports);

signals:
    void selectedFilterChanged();
    void emptyTextChanged();

private:
    void showReports();

    MessengerStatusListModel m_shown;
    LiveTable m_table;
    QList<MessengerStatusRecord> m_loaded;
    QString m_selectedFilter = allFilter;
    bool m_opened = false;
};
