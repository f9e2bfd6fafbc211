#pragma once
// `trust-anchor`: the tenant's CA certificates listed, added from a PEM file and deleted.

#include "ov/commands/cmds/admin/credentials_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::admin {

// Runs one `trust-anchor` subcommand; 0 on success.
Result<int> run_trust_anchor_command(CommandContext& ctx, const TrustAnchorCommand& command);

}  // namespace ov::admin
