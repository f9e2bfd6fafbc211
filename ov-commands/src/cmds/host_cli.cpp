/*
 * Gives the host commands empty definitions. The augment functions add no arguments, and the
 * readers return a default-constructed HostsArgs or HostCommand whatever the matches hold.
 */
#include "ov/commands/cmds/host_args.hpp"

namespace ov::cli {

void hosts_args_augment(cli::Command&) {}
cli::Parsed<HostsArgs> hosts_args_from_matches(const cli::Matches&) { return HostsArgs{}; }

void host_command_augment(cli::Command&) {}
cli::Parsed<HostCommand> host_command_from_matches(const cli::Matches&) { return HostCommand{}; }

}  // namespace ov::cli
