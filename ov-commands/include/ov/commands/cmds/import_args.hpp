#pragma once
// The arguments of the subcommands of `import`.
// Placeholder: defines no arguments yet.

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::tools {

struct ImportCommand {};
void augment_import_command(cli::Command& cmd);
cli::Parsed<ImportCommand> import_command_from_matches(const cli::Matches& matches);

}  // namespace ov::tools
