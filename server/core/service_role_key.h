#pragma once

#include "core/server_keys.h"

#include <QString>

namespace vserver {

// The service-role key: what server-side programs (the hosted kit's functions, an operator's
// scripts) present to act above every account, as on a hosted project. A JWT with the role
// "service_role", signed with the JWT secret and dated as the anon key is, so that every start
// and every instance that shares the secret makes the same key without storing it.
namespace service_role {

QString key(const ServerKeys &keys);

// Whether a bearer token is a service-role JWT signed with the secret and not expired.
bool isServiceToken(const QString &token, const ServerKeys &keys);

} // namespace service_role
} // namespace vserver
