/*
 * Lists the MCP grants or revokes one. The listing is handed to print_mcp_grants. For a revoke,
 * the grant given on the command line is placed into the item path as it stands, with no name
 * lookup, and deleted without reading the reply. Both branches return 0 unless a step fails.
 */
#include "ov/commands/cmds/admin/mcp_grants.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/output/admin_printers.hpp"
#include "ov/commands/output/stream.hpp"
#include "request_parts.hpp"

namespace ov::admin {

Result<int> run_mcp_grant_command(CommandContext& ctx, const McpGrantCommand& command) {
  constexpr std::string_view grants_path = "/api/v1/mcp/grants";
  if (std::holds_alternative<McpGrantList>(command)) {
    TRY_ASSIGN(const auto answer, api::get(*ctx.transport, grants_path));
    TRY(output::print_mcp_grants(ctx, answer));
  } else {
    const auto& grant = std::get<McpGrantRevoke>(command).grant;
    TRY_ASSIGN(const auto path, item_path(grants_path, grant, "<GRANT>"));
    TRY(api::delete_(*ctx.transport, path, api::unread));
    TRY(output::print_done(ctx, fmt::format("revoked MCP grant {}", grant), nullptr));
  }
  return 0;
}

}  // namespace ov::admin
