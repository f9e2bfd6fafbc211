#pragma once
// The arguments of `hosts` and the subcommands of `host`.
// Placeholder: defines no arguments yet.

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

struct HostsArgs {};
void hosts_args_augment(cli::Command& cmd);
cli::Parsed<HostsArgs> hosts_args_from_matches(const cli::Matches& matches);

struct HostCommand {};
void host_command_augment(cli::Command& cmd);
cli::Parsed<HostCommand> host_command_from_matches(const cli::Matches& matches);

}  // namespace ov::cli
