#pragma once
// The seven subcommands of `test explore` (interactive exploration sessions) and the record a
// parsed `test explore` command line becomes. Texts stay as typed; the handler reads them.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

// test explore start [URL | --app APP] [--test FILE [--env NAME] [--param K=V]...] ...
struct ExploreStart {
  std::optional<std::string> url;
  std::optional<std::string> app;
  std::optional<std::filesystem::path> test;
  std::optional<std::string> environment;
  std::vector<std::string> params;
  std::vector<std::string> allow;
  std::optional<std::string> viewport;  // WIDTHxHEIGHT as typed; no default here
  std::optional<std::string> runner;
  std::optional<std::filesystem::path> screenshot;
};
// test explore do [SCRIPT] [--file F] [--screenshot F] [--session S]
struct ExploreDo {
  std::optional<std::string> script;
  std::optional<std::filesystem::path> file;
  std::optional<std::filesystem::path> screenshot;
  std::optional<std::string> session;
};
// test explore snapshot [--screenshot F] [--session S]
struct ExploreSnapshot {
  std::optional<std::filesystem::path> screenshot;
  std::optional<std::string> session;
};
// test explore stop [--session S]
struct ExploreStop {
  std::optional<std::string> session;
};
struct ExploreList {};
struct ExploreRunners {};
struct ExplorePair {};

// The parsed `test explore` subcommand, in definition order.
using ExploreCommand = std::variant<ExploreStart, ExploreDo, ExploreSnapshot, ExploreStop,
                                    ExploreList, ExploreRunners, ExplorePair>;

// Adds the seven subcommands to `test explore`.
void explore_augment(Command& cmd);
Parsed<ExploreCommand> explore_from_matches(const Matches& matches);

}  // namespace ov::cli
