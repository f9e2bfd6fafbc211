#pragma once
// The subcommands of `monitor` (the tests runners run on an interval), with the records a parsed
// command line becomes.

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

void monitor_augment(Command& cmd);
Parsed<MonitorCommand> monitor_from_matches(const Matches& matches);

}  // namespace ov::cli
