#pragma once
// The six subcommands of `suite` and the record a parsed `suite` command line becomes.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"
#include "ov/commands/cmds/suite/run_args.hpp"

namespace ov::cli {

// suite list
struct SuiteList {};
// suite show NAME
struct SuiteShow {
  std::string name;
};
// suite run ...; the large record is held through a pointer to keep the variant small.
struct SuiteRun {
  std::shared_ptr<const SuiteRunArgs> args;
};
// suite runs [--suite S] [--state S] [--result R] [--ref REF] [--env E]; lists stay one text.
struct SuiteRuns {
  std::optional<std::string> suite;
  std::optional<std::string> state;
  std::optional<std::string> result;
  std::optional<std::string> label;        // --ref
  std::optional<std::string> environment;  // --env
};
// suite run-show ID [--junit FILE] [--report FILE] [--evidence DIR]
struct SuiteRunShow {
  std::string id;
  std::optional<std::filesystem::path> junit;
  std::optional<std::filesystem::path> report;
  std::optional<std::filesystem::path> evidence;
};
// suite cancel ID
struct SuiteCancel {
  std::string id;
};

using SuiteCommand =
    std::variant<SuiteList, SuiteShow, SuiteRun, SuiteRuns, SuiteRunShow, SuiteCancel>;

// Adds the six subcommands to `suite`.
void suite_augment(Command& cmd);
Parsed<SuiteCommand> suite_from_matches(const Matches& matches);

}  // namespace ov::cli
