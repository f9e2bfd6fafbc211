#pragma once
// The arguments of the administration commands: access (users, teams, role bindings, service
// accounts), credentials (API and enrolment tokens, trust anchors, MCP grants) and the tenant's
// and platform's settings (zones, audit, assistant providers, platform administration).
// The administration commands share one folder and one set of handlers; their tables and
// records are split into these three groups, one file each.

#include "ov/commands/cmds/admin/access_args.hpp"
#include "ov/commands/cmds/admin/credentials_args.hpp"
#include "ov/commands/cmds/admin/tenant_args.hpp"
