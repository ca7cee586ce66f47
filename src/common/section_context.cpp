#include "common/section_context.h"

SectionContext::SectionContext(SupabaseClient *client, SnackQueue &messages, Addresses addresses,
                               QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_messages(messages)
    , m_addresses(std::move(addresses))
{
}

SectionContext::~SectionContext()
{
    // A later service may build on an earlier one: it goes first.
    for (auto it = m_creationOrder.rbegin(); it != m_creationOrder.rend(); ++it)
        delete *it;
}
