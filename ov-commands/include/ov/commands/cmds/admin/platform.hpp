#pragma once
// `platform`: the platform administrators' commands across tenants: tenants listed, shown,
// updated and deleted, signed catalog bundles imported, and the platform's audit events read.

#include <string>

#include "ov/commands/cmds/admin/tenant_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::admin {

// Runs one `platform` subcommand; 0 on success, 3 when a catalog import ends "failed".
Result<int> run_platform_command(CommandContext& ctx, const PlatformCommand& command);

}  // namespace ov::admin
