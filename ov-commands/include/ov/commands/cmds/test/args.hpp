#pragma once
// The eight subcommands of `test` and the record a parsed `test` command line becomes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"
#include "ov/commands/cmds/test/explore_args.hpp"

namespace ov::cli {

// test list
struct TestList {};
// test show NAME
struct TestShow {
  std::string name;
};
// test runs NAME [--all]
struct TestRuns {
  std::string name;
  bool all = false;
};
// test run-show RUN [--evidence DIR]
struct TestRunShow {
  std::string run;
  std::optional<std::filesystem::path> evidence;
};
// test history NAME [--env E] [--days N]; absent days means the handler's 30.
struct TestHistory {
  std::string name;
  std::optional<std::string> environment;
  std::optional<std::uint16_t> days;  // 1 to 365
};
// test try FILE [--out DIR] [--runner R] [--env NAME] [--param K=V]...
struct TestTry {
  std::filesystem::path file;
  std::optional<std::filesystem::path> out;
  std::optional<std::string> runner;
  std::optional<std::string> environment;
  std::vector<std::string> params;
};
// test explore ...
struct TestExplore {
  ExploreCommand command;
};
// test import-chrome NAME FILE [--owner O] [--selector S] [--interval I]
struct TestImportChrome {
  std::string name;
  std::filesystem::path file;
  std::optional<std::string> owner;
  std::optional<std::string> selector;
  std::optional<std::string> interval;
};

// The parsed `test` subcommand, in definition order.
using TestCommand = std::variant<TestList, TestShow, TestRuns, TestRunShow, TestHistory, TestTry,
                                 TestExplore, TestImportChrome>;

// Adds the eight subcommands to `test`.
void test_augment(Command& cmd);
Parsed<TestCommand> test_from_matches(const Matches& matches);

}  // namespace ov::cli
