#pragma once
// The arguments of the subcommands of `connection` and `inventory`.
// Placeholder: defines no arguments yet.

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::connection {

struct ConnectionCommand {};
void augment_connection_command(cli::Command& cmd);
cli::Parsed<ConnectionCommand> connection_command_from_matches(const cli::Matches& matches);

struct InventoryCommand {};
void augment_inventory_command(cli::Command& cmd);
cli::Parsed<InventoryCommand> inventory_command_from_matches(const cli::Matches& matches);

}  // namespace ov::connection
