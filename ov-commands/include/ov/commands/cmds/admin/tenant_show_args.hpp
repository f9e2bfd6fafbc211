#pragma once
// The one subcommand of `tenant`: show, which takes no arguments.

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::admin {

// tenant show
struct TenantCommand {};

// Confirms the subcommand `show` of `tenant`.
cli::Parsed<TenantCommand> tenant_command_from_matches(const cli::Matches& matches);

}  // namespace ov::admin
