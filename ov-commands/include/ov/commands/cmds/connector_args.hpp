#pragma once
// The arguments of the subcommands of `connector`.
// Placeholder: defines no arguments yet.

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::connector {

struct ConnectorCommand {};
void augment_connector_command(cli::Command& cmd);
cli::Parsed<ConnectorCommand> connector_command_from_matches(const cli::Matches& matches);

}  // namespace ov::connector
