#pragma once
// The arguments of the working-copy commands: spec pull, diff, log, restore and validate.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

// spec pull [DIR] [--revision REVISION]
struct PullArgs {
  std::optional<std::filesystem::path> dir;
  std::optional<std::uint64_t> revision;
};
// The subcommands of `spec` (one: pull).
using SpecCommand = std::variant<PullArgs>;

// diff [PATHS]... [--stat]
struct DiffArgs {
  std::vector<std::string> paths;
  bool stat = false;
};

// log [PATH] [--limit LIMIT]
struct LogArgs {
  std::optional<std::string> path;
  std::uint64_t limit = 20;
};

// restore --revision REVISION PATHS...
struct RestoreArgs {
  std::uint64_t revision = 0;
  std::vector<std::string> paths;
};

// validate [PATHS]...
struct ValidateArgs {
  std::vector<std::string> paths;
};

void spec_command_augment(Command& cmd);
Parsed<SpecCommand> spec_command_from_matches(const Matches& matches);
void pull_args_augment(Command& cmd);
Parsed<PullArgs> pull_args_from_matches(const Matches& matches);
void diff_args_augment(Command& cmd);
Parsed<DiffArgs> diff_args_from_matches(const Matches& matches);
void log_args_augment(Command& cmd);
Parsed<LogArgs> log_args_from_matches(const Matches& matches);
void restore_args_augment(Command& cmd);
Parsed<RestoreArgs> restore_args_from_matches(const Matches& matches);
// Defines `paths`; the top level reads it itself.
void validate_args_augment(Command& cmd);

}  // namespace ov::cli
