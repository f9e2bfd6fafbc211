#pragma once
// The subcommands of `environment` (the values and runners of the places tests run) and the
// record a parsed `environment` command line becomes.

#include <string>
#include <variant>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::environment {

// environment list
struct EnvironmentList {};
// environment show NAME
struct EnvironmentShow {
  std::string name;
};

using EnvironmentCommand = std::variant<EnvironmentList, EnvironmentShow>;

// Adds list and show to `environment`.
void augment_environment_command(cli::Command& cmd);
cli::Parsed<EnvironmentCommand> environment_command_from_matches(const cli::Matches& matches);

}  // namespace ov::environment
