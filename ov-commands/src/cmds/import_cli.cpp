/*
 * Gives the import command no arguments and reads it as an empty record.
 */
#include "ov/commands/cmds/import_args.hpp"

namespace ov::tools {

void augment_import_command(cli::Command&) {}
cli::Parsed<ImportCommand> import_command_from_matches(const cli::Matches&) {
  return ImportCommand{};
}

}  // namespace ov::tools
