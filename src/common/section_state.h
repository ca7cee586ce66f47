#pragma once

#include "common/section_context.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

// What the state of every section shares, and all the home shell knows of a section. The shell
// hands the section its context, and the section's screen passes it on to its state before the
// state completes:
//
//     OrdersDashboardScreenState { id: state; context: screen.context }
//
// The state then opens (first read, change feeds) once QML has set it up, or when a test that
// made it and set its context calls open(). The shell's F5 and Ctrl+R run the section's own
// refresh, where it offers one, unless the section is loading already.
class SectionState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ANONYMOUS
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(SectionContext *context READ context WRITE setContext NOTIFY contextChanged REQUIRED)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool refreshable READ refreshable CONSTANT)

public:
    // Whether the section has a refresh of its own (a button or a pull).
    enum class Refresh { None, Offered };

    explicit SectionState(Refresh refresh, QObject *parent = nullptr);

    SectionContext *context() const { return m_context; }
    // Set once, before the section opens; a second context is refused.
    void setContext(SectionContext *context);

    // The first read and the change feeds; only the first call opens.
    virtual void open() = 0;

    // The section reads what it shows (its refresh control is disabled meanwhile).
    virtual bool loading() const = 0;
    bool refreshable() const { return m_refresh == Refresh::Offered; }
    // What the section's refresh control does; nothing where it offers none.
    Q_INVOKABLE virtual void refresh() {}

    void classBegin() override {}
    void componentComplete() override { open(); }

signals:
    void contextChanged();
    void loadingChanged();

protected:
    // The context has been handed over: a state that works with shared services takes them here.
    virtual void useContext(SectionContext &context) { Q_UNUSED(context) }

private:
    Refresh m_refresh;
    QPointer<SectionContext> m_context;
};
