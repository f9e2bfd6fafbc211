#pragma once
// The arguments of the subcommands of `monitor` and `usage`.
// Placeholder: defines no arguments yet.

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

struct MonitorCommand {};
void monitor_augment(cli::Command& cmd);
cli::Parsed<MonitorCommand> monitor_from_matches(const cli::Matches& matches);

struct UsageCommand {};
void usage_augment(cli::Command& cmd);
cli::Parsed<UsageCommand> usage_from_matches(const cli::Matches& matches);

}  // namespace ov::cli
