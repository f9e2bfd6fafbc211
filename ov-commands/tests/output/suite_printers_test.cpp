/*
 * Tests the suite and runner printers: plugin catalog views, run tables and summaries,
 * excluded-test lists, runner-state and matrix formatting, path-to-JSON conversion, and the runner
 * list and drain messages. Some helpers return a string that is compared directly. Others write
 * through a context and are read with printed_text. The case tables show each earlier try of a
 * case as its own row. The run summary line counts cases by result and by whether they have ended.
 */
#include "ov/commands/output/suite_printers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/capture.hpp"

namespace ov::output {
namespace {

using nlohmann::json;
using testing::printed_text;

TEST(SuitePrinters, CatalogShowRich) {
  // The schema mixes a non-string entry in required, a list of two types, a null default, an empty
  // description and a description with two lines.
  const json plugin = json::parse(R"({"section": "inputs", "plugin": "cpu",
    "description": "CPU metrics", "since": "1.0", "deprecated": false,
    "schema": {"required": ["percpu", 3], "properties": {
      "percpu": {"type": "boolean", "default": true, "description": "Per CPU\r\nsecond line"},
      "interval": {"type": ["string", "array"], "default": "10s"},
      "name": {"default": null, "description": ""},
      "z": {"type": "integer", "default": 10}}},
    "sample": "[[inputs.cpu]]"})");
  // Options sort by name. REQUIRED is yes only for names listed as strings in required. A type
  // list is comma-joined, and a null default prints '-'. A description keeps only its first line,
  // and a missing or empty one leaves the cell blank at the end of the row. The plugin line joins
  // section and plugin with the kind and version arguments.
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_catalog_show(ctx, plugin, types::AgentKind::Telegraf, "1.30");
            }),
            "plugin:      inputs.cpu (telegraf 1.30)\n"
            "description: CPU metrics\n"
            "since:       1.0\n"
            "deprecated:  no\n"
            "\noptions:\n"
            "  OPTION    TYPE          REQUIRED  DEFAULT  DESCRIPTION\n"
            "  interval  string,array  -         10s\n"
            "  name      -             -         -\n"
            "  percpu    boolean       yes       true     Per CPU\n"
            "  z         integer       -         10\n"
            "\nsample:\n"
            "[[inputs.cpu]]\n");
}

TEST(SuitePrinters, CatalogShowBare) {
  EXPECT_EQ(
      printed_text([&](auto& ctx) {
        // Without a schema the options block is left out. Missing fields print '-', and the
        // sample's own trailing newline is not doubled.
        return print_catalog_show(ctx, json{{"sample", "x\n"}}, types::AgentKind::Vector, "0.40");
      }),
      "plugin:      -.- (vector 0.40)\ndescription: -\nsince:       -\ndeprecated:  -\n"
      "\nsample:\nx\n");
}

TEST(SuitePrinters, RunsAndRunPieces) {
  const json runs = json::parse(R"({"items": [
    {"id": "sr1", "suite": "smoke", "result": "passed", "state": "done", "environment": "prod",
     "source": {"kind": "revision", "revision": 40}, "counts": {"cases": 4, "flaky": 0},
     "requested_by": {"display_name": "Ann"}, "created_at": "2024-05-01T00:00:00Z"},
    {"id": "sr2", "state": "running", "trigger": "schedule"}]})");
  // RESULT falls back to state, and BY uses requested_by display_name, else trigger. REVISION
  // keeps its r prefix even when the revision is absent (r-). The other missing fields show '-'.
  EXPECT_EQ(suite::print_runs_table(runs),
            "RUN  SUITE  RESULT   ENV   SOURCE    REVISION  REF  CASES  FLAKY  BY        CREATED\n"
            "sr1  smoke  passed   prod  revision  r40       -    4      0      Ann       "
            "2024-05-01T00:00:00Z\n"
            "sr2  -      running  -     -         r-        -    -      -      schedule  -\n");
  // Each exclusion prints on its own line, with the reason in parentheses or '-' when it is
  // absent.
  EXPECT_EQ(print_excluded_tests(json::parse(
                R"({"excluded": [{"test": "a", "reason": "no runner"}, {"test": "b"}]})")),
            "excluded: a (no runner)\nexcluded: b (-)\n");
  // Without an excluded member nothing is printed.
  EXPECT_EQ(print_excluded_tests(json::object()), "");
  // Each entry is the runner name, =, then the state, with '-' for a missing runner.
  EXPECT_EQ(suite::format_runner_states(
                json::parse(R"([{"runner": {"name": "r1"}, "state": "busy"}, {"state": "idle"}])")),
            (std::vector<std::string>{"r1=busy", "-=idle"}));
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_suite_run_started(
                  ctx, json::parse(R"({"id": "sr9", "state": "queued", "counts": {"cases": 3}})"),
                  "sr9");
            }),
            "run:   sr9\nstate: queued\ncases: 3\n\norvellectl suite run-show sr9\n");
  const std::vector<std::pair<json, std::string>> matched = {
      {json{{"name", "login"}, {"path", "tests/login.toml"}}, "login*"}};
  // Each row holds the test name, the pattern that matched it, '-' and the path.
  EXPECT_EQ(suite::test_file_rows(matched),
            (std::vector<Row>{{"login", "login*", "-", "tests/login.toml"}}));

  const std::map<std::string, std::vector<json>> matrix = {
      {"retries", {json(1), json(2.5)}},
      {"browser", {json("chromium"), json("fire fox")}},
      {"extra", {json(true), json::parse(R"({"b": "x", "a": null})"), json::array()}}};
  // Keys come out in map order. Strings print bare even with spaces, and other values print as
  // compact JSON with object keys sorted.
  EXPECT_EQ(suite::format_matrix_entries(matrix),
            (std::vector<std::string>{"browser=[chromium,fire fox]",
                                      R"(extra=[true,{"a":null,"b":"x"},[]])", "retries=[1,2.5]"}));
  EXPECT_TRUE(suite::format_matrix_entries({}).empty());
}

TEST(SuitePrinters, PathsAndClones) {
  const std::vector<std::filesystem::path> ok = {"a/b.png", "é.txt"};
  // Valid UTF-8 paths convert to JSON strings as given.
  EXPECT_EQ(*paths_to_json(ok), json::parse(R"(["a/b.png", "é.txt"])"));
  const std::vector<std::filesystem::path> bad = {"a", "\xff"};
  // One invalid path fails the whole conversion with this error.
  EXPECT_EQ(paths_to_json(bad).error().full_text(), "path contains invalid UTF-8 characters");
  const json a = {{"x", 1}}, b = json::array({1});
  const json* refs[] = {&a, &b};
  std::vector<json> out;
  // Copies of the pointed-to values are appended in order.
  clone_json_values(refs, out);
  EXPECT_EQ(out, (std::vector<json>{a, b}));
}

TEST(SuitePrinters, RunnerList) {
  const json answer = json::parse(R"({"items": [
    {"host_name": "r3", "labels": {}, "runner": {"online": true, "test_api": "3",
      "browser": {"available": true}, "load": {"cases": {"busy": 1, "total": 4}},
      "desktop": {"enabled": true, "state": "busy", "holder": {"kind": "session", "name": "ann"}},
      "admin_desktop": true}},
    {"host_name": "r2", "labels": {"pool": "b"}, "last_seen_at": "2024-05-01T00:00:00.5Z",
     "runner": {"test_api": "2", "too_old": "needs 3", "browser": {"available": false},
      "desktop": {"enabled": true, "available": false}}, "drain": {"state": "draining", "holds": 2}},
    {"host_name": "r1", "labels": {"pool": "a"}, "drain": {"state": "drained"},
     "runner": {"untrusted_desktop": true, "desktop": {"enabled": false}}}]})");
  const std::optional<std::string> pool = "pool";
  // Rows sort by pool value, with a missing pool last. ONLINE is 'never seen' without online or
  // last_seen_at, 'no, seen' plus the time in UTC without its fraction, or yes. API marks too_old,
  // and CASES shows busy/total or 'not available' when the browser is unavailable. DESKTOP shows
  // the holder when busy, unavailable when not available, and '-' when disabled. TRUST comes from
  // untrusted_desktop and admin_desktop, and DRAIN adds the held count.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_runner_list(ctx, answer, pool); }),
            "POOL  HOST  ONLINE                         VERSION  API          CASES          "
            "DESKTOP                            TRUST          DRAIN\n"
            "a     r1    never seen                     -        -            -              "
            "-                                  untrusted      drained\n"
            "b     r2    no, seen 2024-05-01T00:00:00Z  -        2 (too old)  not available  "
            "unavailable                        trusted        draining (2 held)\n"
            "-     r3    yes                            -        3            1/4            "
            "busy (exploration session of ann)  administrator  -\n");
  // With no pool label the POOL column is left out, and an empty list leaves only the header.
  EXPECT_EQ(runner::print_list(json::array(), std::nullopt),
            "HOST  ONLINE  VERSION  API  CASES  DESKTOP  TRUST  DRAIN\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              // The held count appears only in the draining message.
              return print_runner_drain(ctx, json{{"state", "draining"}, {"holds", 2}}, "r1");
            }),
            "draining runner r1: it takes nothing new and still holds 2 case(s) or session(s)\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_runner_drain(ctx, json{{"state", "drained"}}, "r1");
            }),
            "drained runner r1: it takes nothing new\n");
}

}  // namespace
}  // namespace ov::output

namespace ov::output {
namespace {

TEST(SuitePrinters, CancelledRunWithRetries) {
  const nlohmann::json run = nlohmann::json::parse(R"({"id": "7f3c", "suite": "nightly",
    "state": "cancelled", "retries": 2, "source": {"kind": "revision", "revision": 42},
    "environment": "staging", "counts": {"cases": 3, "passed": 1, "failed": 0, "cancelled": 2},
    "cases": [
      {"test": "login", "variant": "chrome", "result": "passed", "flaky": true, "state": "finished",
       "runner": {"name": "r1"}, "duration_ms": 1250, "try": 2,
       "tries": [{"result": "failed", "try": 1, "runner": {"name": "r1"}, "duration_ms": 500,
                  "message": "timeout"}]},
      {"test": "cleanup", "phase": "teardown", "state": "cancelled",
       "waiting": {"message": "no runner"}}],
    "excluded": [{"test": "x"}]})");
  // Each earlier try becomes a row before the case's final row. TRY reads n of retries plus one,
  // and 1250 ms shows as 1.2s. A teardown phase prefixes the test name, and a waiting message
  // fills MESSAGE. In the summary, zero counts are omitted, and not ended is cases minus finished
  // cases, 3 - 1 = 2. Excluded is the number of excluded entries.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_suite_cancel(ctx, run); }),
            "TEST                RESULT          TRY     RUNNER  DURATION  MESSAGE\n"
            "login [chrome]      failed          1 of 3  r1      0.5s      timeout\n"
            "login [chrome]      passed (flaky)  2 of 3  r1      1.2s      -\n"
            "[teardown] cleanup  cancelled       1 of 3  -       -         no runner\n"
            "\n"
            "cancelled suite run 7f3c (suite nightly, r42, environment staging): 3 case(s), "
            "1 passed, 2 cancelled, 2 not ended, 1 excluded\n");
}

TEST(SuitePrinters, BareRunSummary) {
  // An empty run prints '-' for state and id, tests for the suite, r- for the revision and
  // '(unreviewed)' after the source kind.
  EXPECT_EQ(suite::print_run(nlohmann::json::object()),
            "- suite run - (tests, r-, - (unreviewed)): 0 case(s)");
  // An empty run prints only the header, and it has no TRY column.
  EXPECT_EQ(suite::print_cases_table(nlohmann::json::object()),
            "TEST  RESULT  RUNNER  DURATION  MESSAGE\n");
  // Not ended is the case count minus the finished cases, 10 - 2 = 8. A schedule trigger adds
  // 'scheduled', and absent or zero counts are left out.
  EXPECT_EQ(suite::print_run(nlohmann::json::parse(
                R"({"state": "running", "trigger": "schedule", "source": {"kind": "change_set"},
                    "counts": {"cases": 10, "passed": 4},
                    "cases": [{"state": "finished"}, {"state": "finished"}, {}]})")),
            "running suite run - (tests, r-, scheduled, change_set (unreviewed)): 10 case(s), "
            "4 passed, 8 not ended");
}

}  // namespace
}  // namespace ov::output
