#pragma once
// The arguments of the subcommands of `agent`.
// Placeholder: defines no arguments yet.

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

struct AgentCommand {};
void agent_command_augment(cli::Command& cmd);
cli::Parsed<AgentCommand> agent_command_from_matches(const cli::Matches& matches);

}  // namespace ov::cli
