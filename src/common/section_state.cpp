#include "common/section_state.h"

#include "common/section_context.h"

#include <QDebug>

SectionState::SectionState(Refresh refresh, QObject *parent)
    : QObject(parent)
    , m_refresh(refresh)
{
}

void SectionState::setContext(SectionContext *context)
{
    if (context == m_context)
        return;
    if (m_context || !context) {
        qWarning("A section's context is handed over once");
        return;
    }
    m_context = context;
    useContext(*context);
    emit contextChanged();
}
