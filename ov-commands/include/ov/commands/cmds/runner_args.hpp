#pragma once
// The arguments of the subcommands of `runner`.
// Placeholder: defines no arguments yet.

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

struct RunnerCommand {};
void runner_augment(cli::Command& cmd);
cli::Parsed<RunnerCommand> runner_from_matches(const cli::Matches& matches);

}  // namespace ov::cli
