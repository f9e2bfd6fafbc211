#pragma once
// `team`: the tenant's teams listed, shown with their members, created, updated and deleted,
// and members added and removed (`team member`).

#include <nlohmann/json_fwd.hpp>

#include "ov/commands/cmds/admin/access_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::admin {

// The body of `team create`: the display name defaults to the slug, the external id to null.
nlohmann::json team_create_body(const TeamCreate& create);

// The body of `team update`: only the options given; an empty external id clears it (null).
nlohmann::json team_update_body(const TeamUpdate& update);

// Runs one `team` subcommand; 0 on success.
Result<int> run_team_command(CommandContext& ctx, const TeamCommand& command);

}  // namespace ov::admin
