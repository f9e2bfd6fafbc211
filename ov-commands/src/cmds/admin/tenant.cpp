/*
 * Shows the tenant with one GET of /api/v1/tenant; the command's own fields are never read.
 */
#include "ov/commands/cmds/admin/tenant.hpp"

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/output/admin_printers.hpp"

namespace ov::admin {

Result<int> run_tenant_command(CommandContext& ctx, const TenantCommand&) {
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, "/api/v1/tenant"));
  TRY(output::print_tenant_show(ctx, answer));
  return 0;
}

}  // namespace ov::admin
