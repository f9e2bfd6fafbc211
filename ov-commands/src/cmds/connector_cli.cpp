/*
 * Leaves the connector command unchanged and returns a default command, ignoring the matches.
 */
#include "ov/commands/cmds/connector_args.hpp"

namespace ov::connector {

void augment_connector_command(cli::Command&) {}
cli::Parsed<ConnectorCommand> connector_command_from_matches(const cli::Matches&) {
  return ConnectorCommand{};
}

}  // namespace ov::connector
