#pragma once
// The subcommands of `usage` (software usage observation), with the records a parsed command
// line becomes.

#include <string>
#include <variant>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

// usage list
struct UsageList {};
// usage show HOST
struct UsageShow {
  std::string host;  // host name or agent id
};
using UsageCommand = std::variant<UsageList, UsageShow>;

void usage_augment(Command& cmd);
Parsed<UsageCommand> usage_from_matches(const Matches& matches);

}  // namespace ov::cli
