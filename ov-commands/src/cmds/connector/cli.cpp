// The command line of `connector`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cmds/connector/args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::connector {

using cli::Command;
using cli::Matches;
using cli::Parsed;
using cli::positional;
using cli::read_empty;
using cli::read_text_arg;

// Declares the four subcommands and makes one of them required; show and forget each take a single
// required CONNECTOR positional, read back under the key "connector".
void augment_connector_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(Command("list").about("Connectors with their state"));
  cmd.subcommand(std::move(Command("show")
                               .arg(positional("connector", "CONNECTOR").name().required())
                               .about("A connector (`<cluster>/<namespace>` or id): workloads, "
                                      "pods, conditions, instances")));
  cmd.subcommand(std::move(Command("forget")
                               .arg(positional("connector", "CONNECTOR").name().required())
                               .about("Forget a connector with the instances it enrolled")));
  cmd.subcommand(Command("workloads").about("Workload objects and what their connectors applied"));
}

Parsed<ConnectorCommand> connector_command_from_matches(const Matches& matches) {
  // Maps each subcommand name to its reader, so the names must match those declared in
  // augment_connector_command. list and workloads carry no fields, while show and forget copy the
  // "connector" text into ConnectorShow or ConnectorForget.
  return cli::read_subcommand<ConnectorCommand>(
      matches, {
                   {"list", read_empty<ConnectorCommand, ConnectorList>},
                   {"show", read_text_arg<ConnectorCommand, ConnectorShow, "connector">},
                   {"forget", read_text_arg<ConnectorCommand, ConnectorForget, "connector">},
                   {"workloads", read_empty<ConnectorCommand, ConnectorWorkloads>},
               });
}

}  // namespace ov::connector
