#pragma once
// `audit`: the tenant's audit events read with filters, and its audit sinks listed, created,
// updated and deleted (`audit sink`).

#include <string>

#include "ov/commands/cmds/admin/tenant_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::admin {

// The events path with the filters in their fixed order; --object is split at its first "/",
// and one without "/" is the usage error "--object is KIND/ID".
Result<std::string> audit_events_path(const AuditEvents& events);

// Runs one `audit` subcommand; 0 on success.
Result<int> run_audit_command(CommandContext& ctx, const AuditCommand& command);

}  // namespace ov::admin
