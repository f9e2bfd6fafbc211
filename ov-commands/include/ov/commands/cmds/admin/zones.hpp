#pragma once
// `zone`: the tenant's network zones (CIDR ranges with labels) listed, created and deleted.

#include "ov/commands/cmds/admin/tenant_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::admin {

// Runs one `zone` subcommand; 0 on success.
Result<int> run_zone_command(CommandContext& ctx, const ZoneCommand& command);

}  // namespace ov::admin
