// The command lines of `suite`, `suite run` and `runner`: the relations of the run arguments,
// their ranges and lists, and the records the readers give.

#include <gtest/gtest.h>

#include "cli_parse.hpp"
#include "ov/commands/cmds/runner/args.hpp"
#include "ov/commands/cmds/suite/args.hpp"

namespace ov::cli {
namespace {

using testing::expect_outcomes;
using testing::parse_line;
using testing::parsed_alt;
using K = ParseErrorKind;

// Prefixes the words with "suite run" and returns the run record. It returns nullopt if the line
// fails to parse or parses to another subcommand.
std::optional<SuiteRunArgs> run_args(const testing::Words& words) {
  testing::Words line{"suite", "run"};
  line.insert(line.end(), words.begin(), words.end());
  auto run = parsed_alt<SuiteCommand, SuiteRun>(line);
  if (!run) return std::nullopt;
  return *run->args;
}

TEST(SuiteRunCommandLine, RelationsRangesAndLists) {
  // A suite name and --test exclude each other. A second word after --test's value conflicts
  // rather than adding a test. --revision, --change-set and --files exclude one another.
  // --revision must fit a signed 64-bit integer, so 2^63 overflows. --cancel-on-timeout needs
  // --timeout. --retries is range-checked after parsing, so "=-1" reports the range. --evidence
  // accepts only the lowercase "trace" and "always". Single-value options and flags conflict when
  // repeated. The --junit path is not checked at parse time.
  expect_outcomes({
      {{"suite", "run"}, K::missing_required_argument},
      {{"suite", "run", "smoke", "--test", "a*"}, K::argument_conflict},
      {{"suite", "run", "--test", "a", "b"}, K::argument_conflict},
      {{"suite", "run", "smoke", "--revision", "7"}, {}},
      {{"suite", "run", "smoke", "--change-set", "CS-1"}, {}},
      {{"suite", "run", "smoke", "--files"}, {}},
      {{"suite", "run", "smoke", "--revision", "7", "--change-set", "CS-1"}, K::argument_conflict},
      {{"suite", "run", "smoke", "--revision", "7", "--files"}, K::argument_conflict},
      {{"suite", "run", "smoke", "--change-set", "CS-1", "--files"}, K::argument_conflict},
      {{"suite", "run", "smoke", "--revision", "9223372036854775808"},
       K::invalid_value,
       "number too large to fit in target type"},
      {{"suite", "run", "smoke", "--cancel-on-timeout"}, K::missing_required_argument},
      {{"suite", "run", "smoke", "--cancel-on-timeout", "--timeout", "5m"}, {}},
      {{"suite", "run", "smoke", "--retries", "2"}, {}},
      {{"suite", "run", "smoke", "--retries", "3"}, K::invalid_value, "3 is not in 0..=2"},
      {{"suite", "run", "smoke", "--retries=-1"}, K::invalid_value, "-1 is not in 0..=2"},
      {{"suite", "run", "smoke", "--retries", "two"}, K::invalid_value, "invalid digit"},
      {{"suite", "run", "smoke", "--max-parallel", "0"},
       K::invalid_value,
       "0 is not in 1..=4294967295"},
      {{"suite", "run", "smoke", "--max-parallel", "1"}, {}},
      {{"suite", "run", "smoke", "--evidence", "always"}, {}},
      {{"suite", "run", "smoke", "--evidence", "TRACE"}, K::invalid_value},
      {{"suite", "run", "smoke", "--evidence", "failure"}, K::invalid_value},
      {{"suite", "run", "smoke", "--fail-fast", "--no-fail-fast"}, K::argument_conflict},
      {{"suite", "run", "smoke", "--runner", "a", "--runner", "b"}, K::argument_conflict},
      {{"suite", "run", "smoke", "--files", "--files"}, K::argument_conflict},
      {{"suite", "run", "smoke", "--junit", "no/such/dir/j.xml"}, {}},
  });
}

TEST(SuiteRunCommandLine, Records) {
  // With only a name, every optional field stays absent and every flag stays false.
  auto by_name = run_args({"smoke"});
  ASSERT_TRUE(by_name);
  EXPECT_EQ(by_name->name, "smoke");
  EXPECT_TRUE(by_name->tests.empty() && by_name->params.empty());
  EXPECT_FALSE(by_name->revision || by_name->change_set || by_name->runner || by_name->label ||
               by_name->idempotency_key || by_name->queue_timeout || by_name->timeout ||
               by_name->junit || by_name->report || by_name->out || by_name->environment ||
               by_name->retries || by_name->max_parallel || by_name->evidence);
  EXPECT_FALSE(by_name->files || by_name->cancel_on_timeout || by_name->fail_fast ||
               by_name->no_fail_fast);

  // Repeated --test values are kept in order, and no name is set.
  auto by_tests = run_args({"--test", "checkout*", "--test", "login"});
  ASSERT_TRUE(by_tests);
  EXPECT_FALSE(by_tests->name);
  EXPECT_EQ(by_tests->tests, (std::vector<std::string>{"checkout*", "login"}));

  // Every option that a suite run by name accepts, given once (--param three times).
  auto full = run_args({"smoke",
                        "--revision",
                        "42",
                        "--ref",
                        "abc123",
                        "--idempotency-key",
                        "k",
                        "--queue-timeout",
                        "10m",
                        "--timeout",
                        "1h",
                        "--cancel-on-timeout",
                        "--junit",
                        "j.xml",
                        "--report",
                        "r.html",
                        "--out",
                        "ev",
                        "--env",
                        "prod",
                        "--param",
                        "a=1",
                        "--param",
                        "a=2",
                        "--param",
                        "x,y",
                        "--retries",
                        "0",
                        "--max-parallel",
                        "4",
                        "--no-fail-fast",
                        "--evidence",
                        "trace"});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->revision, 42);
  // --ref fills label and --env fills environment.
  EXPECT_EQ(full->label, "abc123");
  EXPECT_EQ(full->idempotency_key, "k");
  EXPECT_EQ(full->queue_timeout, "10m");
  EXPECT_EQ(full->timeout, "1h");
  EXPECT_TRUE(full->cancel_on_timeout);
  EXPECT_EQ(full->junit, std::filesystem::path("j.xml"));
  EXPECT_EQ(full->report, std::filesystem::path("r.html"));
  EXPECT_EQ(full->out, std::filesystem::path("ev"));
  EXPECT_EQ(full->environment, "prod");
  // Parameters are kept as given, including duplicate keys and a value without "=". Splitting them
  // happens later, in start_body.
  EXPECT_EQ(full->params, (std::vector<std::string>{"a=1", "a=2", "x,y"}));
  EXPECT_EQ(full->retries, std::uint8_t{0});  // given as 0, not absent
  EXPECT_EQ(full->max_parallel, 4u);
  // Only the flag that was given is set; --no-fail-fast does not also write fail_fast.
  EXPECT_TRUE(full->no_fail_fast);
  EXPECT_FALSE(full->fail_fast);
  EXPECT_EQ(full->evidence, "trace");
}

TEST(SuiteRunCommandLine, HelpListsTheEvidenceModes) {
  // A help request comes back as a parse error of kind display_help that carries the help text.
  auto help = parse_line({"suite", "run", "--help"});
  ASSERT_FALSE(help);
  ASSERT_EQ(help.error().kind(), K::display_help);
  EXPECT_NE(help.error().text().find("[possible values: trace, always]"), std::string::npos)
      << help.error().text();
}

TEST(SuiteCommandLine, LinesAndRecords) {
  // A bare "suite" shows help. show, run-show and cancel need an id. runs takes the filters only
  // as --ref and --env, so --label and --environment are unknown. --state is given once, and a
  // comma list stays one string. run-show accepts any --evidence path.
  expect_outcomes({
      {{"suite"}, K::display_help_on_missing},
      {{"suite", "show"}, K::missing_required_argument},
      {{"suite", "run-show"}, K::missing_required_argument},
      {{"suite", "cancel"}, K::missing_required_argument},
      {{"suite", "runs", "--label", "main"}, K::unknown_argument},
      {{"suite", "runs", "--environment", "prod"}, K::unknown_argument},
      {{"suite", "runs", "--state", "queued", "--state", "running"}, K::argument_conflict},
      {{"suite", "run-show", "R1", "--junit", "j.xml", "--report", "r.html", "--evidence", "d"},
       {}},
  });
  // Without filters, every runs filter is absent.
  auto runs = parsed_alt<SuiteCommand, SuiteRuns>({"suite", "runs"});
  ASSERT_TRUE(runs);
  EXPECT_FALSE(runs->suite || runs->state || runs->result || runs->label || runs->environment);
  auto narrowed = parsed_alt<SuiteCommand, SuiteRuns>(
      {"suite", "runs", "--ref", "main", "--env", "prod", "--state", "queued,running"});
  ASSERT_TRUE(narrowed);
  EXPECT_EQ(narrowed->label, "main");
  EXPECT_EQ(narrowed->environment, "prod");
  EXPECT_EQ(narrowed->state, "queued,running");

  // run-show with only --evidence leaves junit and report absent.
  auto show =
      parsed_alt<SuiteCommand, SuiteRunShow>({"suite", "run-show", "R1", "--evidence", "out"});
  ASSERT_TRUE(show);
  EXPECT_EQ(show->id, "R1");
  EXPECT_EQ(show->evidence, std::filesystem::path("out"));
  EXPECT_FALSE(show->junit || show->report);
  auto cancel = parsed_alt<SuiteCommand, SuiteCancel>({"suite", "cancel", "R2"});
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->id, "R2");
}

TEST(RunnerCommandLine, LinesAndRecords) {
  // A bare "runner" shows help, and drain takes --reason only once. resume has no --reason at all.
  expect_outcomes({
      {{"runner"}, K::display_help_on_missing},
      {{"runner", "show"}, K::missing_required_argument},
      {{"runner", "drain", "h", "--reason", "a", "--reason", "b"}, K::argument_conflict},
      {{"runner", "resume", "h", "--reason", "a"}, K::unknown_argument},
  });
  auto list = parsed_alt<RunnerCommand, RunnerList>({"runner", "list"});
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->selector || list->group);
  auto grouped = parsed_alt<RunnerCommand, RunnerList>(
      {"runner", "list", "--group", "pool", "--selector", "os=linux"});
  ASSERT_TRUE(grouped);
  EXPECT_EQ(grouped->group, "pool");
  EXPECT_EQ(grouped->selector, "os=linux");

  // --reason before or after the host gives the same record. An empty reason is a value, not an
  // absent one.
  auto before = parsed_alt<RunnerCommand, RunnerDrain>({"runner", "drain", "--reason", "", "h"});
  auto after = parsed_alt<RunnerCommand, RunnerDrain>({"runner", "drain", "h", "--reason", ""});
  ASSERT_TRUE(before && after);
  EXPECT_EQ(before->host, "h");
  EXPECT_EQ(before->reason, "");
  EXPECT_EQ(after->host, before->host);
  EXPECT_EQ(after->reason, before->reason);
}

}  // namespace
}  // namespace ov::cli
