#pragma once
// The arguments of the subcommands of `secret`.
// Placeholder: defines no arguments yet.

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::secret {

struct SecretCommand {};
void augment_secret_command(cli::Command& cmd);
cli::Parsed<SecretCommand> secret_command_from_matches(const cli::Matches& matches);

}  // namespace ov::secret
