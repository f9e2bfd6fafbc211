/*
 * Gives an empty secret command line: nothing is added, and parsing returns a default
 * SecretCommand.
 */
#include "ov/commands/cmds/secret_args.hpp"

namespace ov::secret {

void augment_secret_command(cli::Command&) {}
cli::Parsed<SecretCommand> secret_command_from_matches(const cli::Matches&) {
  return SecretCommand{};
}

}  // namespace ov::secret
