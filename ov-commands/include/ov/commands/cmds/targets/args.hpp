#pragma once
// The subcommands of `targets` with their arguments.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

struct TargetsList {};
struct TargetsShow {
  std::string name;
  std::optional<std::int32_t> version;
  std::optional<std::string> q;
};
struct TargetsVersions {
  std::string name;
};
struct TargetsDiff {
  std::string name;
  std::int32_t version = 0;
  std::optional<std::int32_t> against;
};
struct TargetsRuns {
  std::string name;
};
struct TargetsPush {
  std::string name;
  std::filesystem::path file;
  bool dry_run = false;
};

using TargetsCommand =
    std::variant<TargetsList, TargetsShow, TargetsVersions, TargetsDiff, TargetsRuns, TargetsPush>;

void targets_command_augment(Command& cmd);
Parsed<TargetsCommand> targets_command_from_matches(const Matches& matches);

}  // namespace ov::cli
