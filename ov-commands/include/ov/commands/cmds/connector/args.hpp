#pragma once
// The subcommands of `connector` (Kubernetes connectors and the Workloads they run) and the
// record a parsed `connector` command line becomes.

#include <string>
#include <variant>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::connector {

// connector list
struct ConnectorList {};
// connector show CONNECTOR ("<cluster>/<namespace>" or an id)
struct ConnectorShow {
  std::string connector;
};
// connector forget CONNECTOR
struct ConnectorForget {
  std::string connector;
};
// connector workloads
struct ConnectorWorkloads {};

using ConnectorCommand =
    std::variant<ConnectorList, ConnectorShow, ConnectorForget, ConnectorWorkloads>;

// Adds list, show, forget and workloads to `connector`.
void augment_connector_command(cli::Command& cmd);
cli::Parsed<ConnectorCommand> connector_command_from_matches(const cli::Matches& matches);

}  // namespace ov::connector
