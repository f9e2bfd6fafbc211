#include "ov/commands/cmds/monitor_usage_args.hpp"

namespace ov::cli {

void monitor_augment(cli::Command&) {}
cli::Parsed<MonitorCommand> monitor_from_matches(const cli::Matches&) { return MonitorCommand{}; }

void usage_augment(cli::Command&) {}
cli::Parsed<UsageCommand> usage_from_matches(const cli::Matches&) { return UsageCommand{}; }

}  // namespace ov::cli
