// The command lines of `test`, `test explore`, `monitor` and `usage`: relations, ranges, path and
// text values, and the records the readers give.

#include <gtest/gtest.h>

#include "cli_parse.hpp"
#include "ov/commands/cmds/monitor/args.hpp"
#include "ov/commands/cmds/test/args.hpp"
#include "ov/commands/cmds/usage/args.hpp"

namespace ov::cli {
namespace {

using testing::expect_outcomes;
using testing::parsed_alt;
using testing::parsed_as;
using K = ParseErrorKind;

// Range checks are inclusive, so --days accepts 1 and 365 and rejects 0 and 366 with the range in
// the message, while non-digits get the integer parser's own text. history knows only --env, show
// takes no --days, path and text options reject an empty value, --runner may appear once, the flag
// --all takes no value, and import-chrome needs both a name and a file.
TEST(TestCommandLine, RefusedAndAcceptedLines) {
  // Each entry is an argument list, the expected error kind ({} meaning accepted) and, where
  // given, the expected message.
  expect_outcomes({
      {{"test"}, K::display_help_on_missing},
      {{"test", "explore"}, K::display_help_on_missing},
      {{"test", "history", "t", "--days", "365"}, {}},
      {{"test", "history", "t", "--days", "1"}, {}},
      {{"test", "history", "t", "--days", "0"}, K::invalid_value, "0 is not in 1..=365"},
      {{"test", "history", "t", "--days", "366"}, K::invalid_value, "366 is not in 1..=365"},
      {{"test", "history", "t", "--days", "7d"}, K::invalid_value, "invalid digit found in string"},
      {{"test", "history", "t", "--environment", "prod"}, K::unknown_argument},
      {{"test", "show", "t", "--days", "3"}, K::unknown_argument},
      {{"test", "try"}, K::missing_required_argument},
      {{"test", "try", ""}, K::invalid_value},
      {{"test", "try", "t.toml", "--out", ""}, K::invalid_value},
      {{"test", "try", "t.toml", "--runner", "a", "--runner", "b"}, K::argument_conflict},
      {{"test", "try", "t.toml", "--env", ""}, K::invalid_value},
      {{"test", "run-show", "R1", "--evidence", ""}, K::invalid_value},
      {{"test", "runs", "t", "--all=yes"}, K::too_many_values},
      {{"test", "import-chrome", "checkout"}, K::missing_required_argument},
      {{"test", "import-chrome", "checkout", "rec.json", "--selector", "a=b"}, {}},
      {{"test", "show", "a", "b"}, K::unknown_argument},
  });
}

// Records check the fields the parser fills in; options not given stay empty or false.
TEST(TestCommandLine, Records) {
  auto runs = parsed_alt<TestCommand, TestRuns>({"test", "runs", "checkout"});
  ASSERT_TRUE(runs);
  EXPECT_EQ(runs->name, "checkout");
  EXPECT_FALSE(runs->all);
  auto all = parsed_alt<TestCommand, TestRuns>({"test", "runs", "checkout", "--all"});
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->all);

  auto history = parsed_alt<TestCommand, TestHistory>({"test", "history", "checkout"});
  ASSERT_TRUE(history);
  EXPECT_FALSE(history->environment || history->days);
  auto narrowed = parsed_alt<TestCommand, TestHistory>(
      {"test", "history", "checkout", "--days", "365", "--env", "prod"});
  ASSERT_TRUE(narrowed);
  // The value lands in a std::uint16_t field, which holds every day count the 1..=365 range
  // allows.
  EXPECT_EQ(narrowed->days, std::uint16_t{365});
  EXPECT_EQ(narrowed->environment, "prod");

  // --param is collected as given: order kept, the repeated a left twice and the loose entry
  // without "=" accepted, so any splitting or checking happens after parsing.
  auto run = parsed_alt<TestCommand, TestTry>({"test", "try", "tests/t.toml", "--param", "a=1",
                                               "--param", "b=2", "--param", "a=3", "--param",
                                               "loose", "--env", "stage"});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->file, std::filesystem::path("tests/t.toml"));
  EXPECT_EQ(run->params, (std::vector<std::string>{"a=1", "b=2", "a=3", "loose"}));
  EXPECT_EQ(run->environment, "stage");
  EXPECT_FALSE(run->out || run->runner);

  auto show = parsed_alt<TestCommand, TestRunShow>({"test", "run-show", "R1", "--evidence", "ev"});
  ASSERT_TRUE(show);
  EXPECT_EQ(show->run, "R1");
  EXPECT_EQ(show->evidence, std::filesystem::path("ev"));

  auto import = parsed_alt<TestCommand, TestImportChrome>(
      {"test", "import-chrome", "checkout", "rec.json", "--selector", "a=b"});
  ASSERT_TRUE(import);
  EXPECT_EQ(import->name, "checkout");
  EXPECT_EQ(import->file, std::filesystem::path("rec.json"));
  EXPECT_EQ(import->selector, "a=b");
  EXPECT_FALSE(import->interval || import->owner);

  // list takes no arguments; the test only checks that it parses.
  EXPECT_TRUE((parsed_alt<TestCommand, TestList>({"test", "list"})));
}

// A start URL and --app exclude each other in either order, but each may go with --test; --env and
// --param are refused without --test, --runner may appear once, empty values are refused, start
// takes at most one positional, list takes none and pair has no --session.
TEST(ExploreCommandLine, RelationsOfStart) {
  expect_outcomes({
      {{"test", "explore", "start"}, {}},
      {{"test", "explore", "start", "https://a.example", "--app", "calc"}, K::argument_conflict},
      {{"test", "explore", "start", "--app", "calc", "https://a.example"}, K::argument_conflict},
      {{"test", "explore", "start", "https://a.example", "--test", "t.toml"}, {}},
      {{"test", "explore", "start", "--app", "calc", "--test", "t.toml"}, {}},
      {{"test", "explore", "start", "--env", "prod"}, K::missing_required_argument},
      {{"test", "explore", "start", "--param", "a=1"}, K::missing_required_argument},
      {{"test", "explore", "start", "--test", "t.toml", "--env", "prod", "--param", "a=1"}, {}},
      {{"test", "explore", "start", "--runner", "a", "--runner", "b"}, K::argument_conflict},
      {{"test", "explore", "start", "--screenshot", ""}, K::invalid_value},
      {{"test", "explore", "start", "--runner", ""}, K::invalid_value},
      {{"test", "explore", "stop", "--session", ""}, K::invalid_value},
      {{"test", "explore", "start", "a", "b"}, K::unknown_argument},
      {{"test", "explore", "list", "x"}, K::unknown_argument},
      {{"test", "explore", "pair", "--session", "s"}, K::unknown_argument},
  });
}

TEST(ExploreCommandLine, Records) {
  auto bare = parsed_alt<TestCommand, TestExplore>({"test", "explore", "start"});
  ASSERT_TRUE(bare);
  // std::get throws if the parsed command holds another alternative, so the chosen subcommand is
  // checked as well.
  const auto& start = std::get<ExploreStart>(bare->command);
  // A bare start parses with every optional field empty and both repeated lists empty.
  EXPECT_FALSE(start.url || start.app || start.test || start.environment || start.viewport ||
               start.runner || start.screenshot);
  EXPECT_TRUE(start.params.empty() && start.allow.empty());

  auto full = parsed_alt<TestCommand, TestExplore>(
      {"test", "explore", "start", "--test", "t.toml", "--param", "b=2", "--allow", "*.a.example",
       "--param", "a", "--allow", "b.example", "--viewport", "wide", "--runner", "r1"});
  ASSERT_TRUE(full);
  const auto& given = std::get<ExploreStart>(full->command);
  EXPECT_EQ(given.test, std::filesystem::path("t.toml"));
  EXPECT_EQ(given.params, (std::vector<std::string>{"b=2", "a"}));
  EXPECT_EQ(given.allow, (std::vector<std::string>{"*.a.example", "b.example"}));
  EXPECT_EQ(given.viewport, "wide");  // the form is the handler's to check
  EXPECT_EQ(given.runner, "r1");

  // do accepts an inline script together with --file; the parser does not make them exclusive.
  auto both = parsed_alt<TestCommand, TestExplore>(
      {"test", "explore", "do", "app.click()", "--file", "f.js"});
  ASSERT_TRUE(both);
  const auto& fragment = std::get<ExploreDo>(both->command);
  EXPECT_EQ(fragment.script, "app.click()");
  EXPECT_EQ(fragment.file, std::filesystem::path("f.js"));
  EXPECT_FALSE(fragment.session);

  // do with neither is accepted too, leaving script empty.
  auto neither = parsed_alt<TestCommand, TestExplore>({"test", "explore", "do"});
  ASSERT_TRUE(neither);
  EXPECT_FALSE(std::get<ExploreDo>(neither->command).script);

  auto stop = parsed_alt<TestCommand, TestExplore>({"test", "explore", "stop", "--session", "s1"});
  ASSERT_TRUE(stop);
  EXPECT_EQ(std::get<ExploreStop>(stop->command).session, "s1");
  auto snapshot = parsed_alt<TestCommand, TestExplore>(
      {"test", "explore", "snapshot", "--screenshot", "page.png"});
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(std::get<ExploreSnapshot>(snapshot->command).screenshot,
            std::filesystem::path("page.png"));
  // runners carries no fields, so only the chosen alternative is checked.
  auto runners = parsed_alt<TestCommand, TestExplore>({"test", "explore", "runners"});
  ASSERT_TRUE(runners);
  EXPECT_TRUE(std::holds_alternative<ExploreRunners>(runners->command));
}

// Without a subcommand monitor and usage show help; show and run need a name; usage show takes its
// host only as a positional, and monitor list allows --test once.
TEST(MonitorAndUsageCommandLine, LinesAndRecords) {
  expect_outcomes({
      {{"monitor"}, K::display_help_on_missing},
      {{"usage"}, K::display_help_on_missing},
      {{"monitor", "show"}, K::missing_required_argument},
      {{"monitor", "run"}, K::missing_required_argument},
      {{"usage", "show"}, K::missing_required_argument},
      {{"usage", "show", "--host", "h"}, K::unknown_argument},
      {{"monitor", "list", "--test", "a", "--test", "b"}, K::argument_conflict},
  });
  auto list = parsed_alt<MonitorCommand, MonitorList>({"monitor", "list"});
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->status || list->test);
  auto filtered =
      parsed_alt<MonitorCommand, MonitorList>({"monitor", "list", "--status", "anything"});
  ASSERT_TRUE(filtered);
  // --status is free text: the parser does not limit it to known statuses.
  EXPECT_EQ(filtered->status, "anything");
  auto all = parsed_alt<MonitorCommand, MonitorRun>({"monitor", "run", "checkout"});
  ASSERT_TRUE(all);
  EXPECT_FALSE(all->runner);
  auto one =
      parsed_alt<MonitorCommand, MonitorRun>({"monitor", "run", "checkout", "--runner", "r-7"});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->runner, "r-7");
  auto usage = parsed_alt<UsageCommand, UsageShow>({"usage", "show", "web-1"});
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->host, "web-1");
  EXPECT_TRUE((parsed_alt<UsageCommand, UsageList>({"usage", "list"})));
}

}  // namespace
}  // namespace ov::cli
