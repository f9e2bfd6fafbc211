#pragma once
// The subcommands of `monitor` (the tests runners run on an interval) and `usage` (software
// usage observation), with the records a parsed command line becomes.

#include <optional>
#include <string>
#include <variant>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

// monitor list [--status STATUS] [--test TEST]
struct MonitorList {
  std::optional<std::string> status;
  std::optional<std::string> test;
};
// monitor show NAME
struct MonitorShow {
  std::string name;
};
// monitor run NAME [--runner RUNNER]
struct MonitorRun {
  std::string name;
  std::optional<std::string> runner;  // absent: every runner of the monitor
};
using MonitorCommand = std::variant<MonitorList, MonitorShow, MonitorRun>;

// usage list
struct UsageList {};
// usage show HOST
struct UsageShow {
  std::string host;  // host name or agent id
};
using UsageCommand = std::variant<UsageList, UsageShow>;

void monitor_augment(Command& cmd);
Parsed<MonitorCommand> monitor_from_matches(const Matches& matches);
void usage_augment(Command& cmd);
Parsed<UsageCommand> usage_from_matches(const Matches& matches);

}  // namespace ov::cli
