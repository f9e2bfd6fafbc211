#pragma once
// The four subcommands of `runner` (test runners: their engines, load, desktop, trust and drain)
// and the record a parsed `runner` command line becomes. Values stay as typed.

#include <optional>
#include <string>
#include <variant>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

// runner list [--selector S] [--group KEY]
struct RunnerList {
  std::optional<std::string> selector;
  std::optional<std::string> group;
};
// runner show HOST
struct RunnerShow {
  std::string host;
};
// runner drain HOST [--reason REASON]
struct RunnerDrain {
  std::string host;
  std::optional<std::string> reason;
};
// runner resume HOST
struct RunnerResume {
  std::string host;
};

using RunnerCommand = std::variant<RunnerList, RunnerShow, RunnerDrain, RunnerResume>;

// Adds list, show, drain and resume to `runner`.
void runner_augment(Command& cmd);
Parsed<RunnerCommand> runner_from_matches(const Matches& matches);

}  // namespace ov::cli
