#pragma once

#include "common/section_context.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

// What the state of every section shares. The home shell hands the section its context, and the
// section's screen passes it on to its state before the state completes:
//
//     OrdersDashboardScreenState { id: state; context: screen.context }
//
// The state then opens (first read, change feeds) once QML has set it up, or when a test that
// made it and set its context calls open().
class SectionState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ANONYMOUS
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(SectionContext *context READ context WRITE setContext NOTIFY contextChanged REQUIRED)

public:
    explicit SectionState(QObject *parent = nullptr);

    SectionContext *context() const { return m_context; }
    // Set once, before the section opens; a second context is refused.
    void setContext(SectionContext *context);

    // The first read and the change feeds; only the first call opens.
    virtual void open() = 0;

    void classBegin() override {}
    void componentComplete() override { open(); }

signals:
    void contextChanged();

protected:
    // The context has been handed over: a state that works with shared services takes them here.
    virtual void useContext(SectionContext &context) { Q_UNUSED(context) }

private:
    QPointer<SectionContext> m_context;
};
