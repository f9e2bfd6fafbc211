/*
 * Adds no arguments to the environment command and turns any matches into a default-constructed
 * EnvironmentCommand, so parsing it cannot fail.
 */
#include "ov/commands/cmds/environment_args.hpp"

namespace ov::environment {

void augment_environment_command(cli::Command&) {}
cli::Parsed<EnvironmentCommand> environment_command_from_matches(const cli::Matches&) {
  return EnvironmentCommand{};
}

}  // namespace ov::environment
