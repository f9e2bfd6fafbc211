#pragma once
// The arguments of the subcommands of `suite`.
// Placeholder: defines no arguments yet.

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

struct SuiteCommand {};
void suite_augment(cli::Command& cmd);
cli::Parsed<SuiteCommand> suite_from_matches(const cli::Matches& matches);

}  // namespace ov::cli
