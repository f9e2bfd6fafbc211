#pragma once
// `mcp-grant`: the grants of MCP clients connected as a user, listed and revoked.

#include "ov/commands/cmds/admin/credentials_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::admin {

// Runs one `mcp-grant` subcommand; 0 on success.
Result<int> run_mcp_grant_command(CommandContext& ctx, const McpGrantCommand& command);

}  // namespace ov::admin
