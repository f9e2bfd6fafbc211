/*
 * Gives the connection and inventory commands no arguments: both augment functions leave the
 * command unchanged, and both readers ignore the matches and return a default command.
 */
#include "ov/commands/cmds/connection_args.hpp"

namespace ov::connection {

void augment_connection_command(cli::Command&) {}
cli::Parsed<ConnectionCommand> connection_command_from_matches(const cli::Matches&) {
  return ConnectionCommand{};
}

void augment_inventory_command(cli::Command&) {}
cli::Parsed<InventoryCommand> inventory_command_from_matches(const cli::Matches&) {
  return InventoryCommand{};
}

}  // namespace ov::connection
