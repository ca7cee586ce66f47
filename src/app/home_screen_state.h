#pragma once

#include "common/section_context.h"
#include "common/section_state.h"
#include "orders/pending_orders.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The home shell's state: the chosen section, the layout for the window's width, the keyboard
// shortcuts and the logout flow. Only the chosen section exists; the view loads it from
// `sectionUrl`, hands it `sectionContext` and tells this state which section it shows.
class HomeScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE select NOTIFY selectedIndexChanged)
    Q_PROPERTY(QUrl sectionUrl READ sectionUrl NOTIFY selectedIndexChanged)
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    Q_PROPERTY(int ordersIndex READ ordersIndex CONSTANT)
    Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    Q_PROPERTY(bool wideLayout READ wideLayout NOTIFY wideLayoutChanged)
    Q_PROPERTY(bool canRefresh READ canRefresh NOTIFY shownSectionChanged)
    Q_PROPERTY(QVariantList refreshShortcuts READ refreshShortcuts CONSTANT)
    // What the shell hands the section it shows.
    Q_PROPERTY(SectionContext *sectionContext READ sectionContext CONSTANT)
    // The rail's badge and the notifications of new orders.
    Q_PROPERTY(PendingOrders *pendingOrders READ pendingOrders CONSTANT)

public:
    // Narrow below this width, wide from it on.
    static constexpr qreal wideFromWidth = 800;

    enum LogoutAnswer { Cancel, Confirm, Dismissed };
    Q_ENUM(LogoutAnswer)

    // While the shell exists, the pending orders are followed (the rail's badge, notifications);
    // a request for an order's detail shows the orders section.
    explicit HomeScreenState(QObject *parent = nullptr);
    ~HomeScreenState() override;

    SectionContext *sectionContext() const { return m_sections; }
    PendingOrders *pendingOrders() const { return m_pending; }

    int selectedIndex() const { return m_selectedIndex; }
    // Choosing the section shown changes nothing; an index out of range is ignored.
    Q_INVOKABLE void select(int index);
    QUrl sectionUrl() const;
    // Per section: railLabel, barLabel, icon, selectedIcon (glyphs of the icon font), whether
    // each glyph comes from the outlined icon font, and the shortcut that opens it.
    QVariantList sections() const;
    // The orders section's place, for its badge.
    static int ordersIndex();
    // Ctrl+1 for the first section in rail order, Ctrl+2 for the next, and so on.
    static QString sectionShortcut(int index);

    // The view has loaded a section's screen: its state (the SectionState among the screen's
    // own children) is the one F5 refreshes.
    Q_INVOKABLE void sectionShown(QObject *screen);
    // The section shown has a refresh of its own (a button or a pull), which F5 and Ctrl+R run.
    bool canRefresh() const;
    static QVariantList refreshShortcuts();
    // Runs the shown section's refresh; not while it is already loading, as its refresh control
    // is disabled then. Says whether a refresh started.
    Q_INVOKABLE bool refresh() const;

    qreal windowWidth() const { return m_windowWidth; }
    void setWindowWidth(qreal width);
    bool wideLayout() const { return isWide(m_windowWidth); }
    static bool isWide(qreal width) { return width >= wideFromWidth; }

    // The logout dialog's answer. Only "Salir" signs out; when that is done the shell gives
    // way to the login screen. A failed sign-out is logged and the shell stays.
    Q_INVOKABLE void answerLogout(HomeScreenState::LogoutAnswer answer);

signals:
    void selectedIndexChanged();
    void shownSectionChanged();
    void windowWidthChanged();
    void wideLayoutChanged();
    void loggedOut();

private:
    SectionContext *m_sections = nullptr;
    PendingOrders *m_pending = nullptr;
    int m_selectedIndex = 0;
    QPointer<SectionState> m_shown;
    qreal m_windowWidth = 0;
};
