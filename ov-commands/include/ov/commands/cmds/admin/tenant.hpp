#pragma once
// `tenant show`: the current tenant with its limits and usage.

#include "ov/commands/cmds/admin/tenant_show_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::admin {

// Runs `tenant show`; 0 on success.
Result<int> run_tenant_command(CommandContext& ctx, const TenantCommand& command);

}  // namespace ov::admin
