#pragma once
// The arguments of the subcommands of `environment`.
// Placeholder: defines no arguments yet.

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::environment {

struct EnvironmentCommand {};
void augment_environment_command(cli::Command& cmd);
cli::Parsed<EnvironmentCommand> environment_command_from_matches(const cli::Matches& matches);

}  // namespace ov::environment
