#include "ov/commands/output/test_printers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/capture.hpp"

namespace ov::output {
namespace {

using nlohmann::json;
using testing::printed_text;

TEST(TestPrinters, TestShowAndRuns) {
  const json test = json::parse(R"({"name": "login", "owner": "web", "path": "tests/login.toml",
    "target": "https://x", "timeout": "30s", "selector": {"matchLabels": {"pool": "eu"}},
    "monitor_summaries": [],
    "recent_runs": [{"id": "t1", "monitor": "m", "result": "failed",
                     "started_at": "2024-05-01T00:00:01.5Z"}]})");
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_test_show(ctx, test); }),
            "name:     login\n"
            "owner:    web\n"
            "path:     tests/login.toml\n"
            "target:   https://x\n"
            "timeout:  30s\n"
            "selector: matchLabels=pool=eu\n"
            "\n"
            "RUN  MONITOR  SUITE RUN  RUNNER  RESULT  STARTED\n"
            "t1   m        -          -       failed  2024-05-01T00:00:01Z\n");
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_test_list(ctx, json::object()); }),
            "NAME  OWNER  TARGET  TIMEOUT  MONITORS\n");

  const auto kept = test::filter_results(json::parse(R"([{"result": "passed", "id": 1},
    {"result": "failed", "id": 2}, {"result": "passed"}, {"id": 4}, {"result": 5, "id": 5}])")
                                             .get<std::vector<json>>());
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0]["id"], 2);
  EXPECT_EQ(kept[1]["id"], 4);
}

TEST(TestPrinters, History) {
  const json answer = json::parse(R"({"items": [
    {"environment": "prod", "runs": 10, "passed": 8, "failed": 1, "error": 1,
     "final_cases": 8, "flaky_cases": 1,
     "days": [{"day": "2024-05-01", "passed": 8, "failed": 1, "error": 1, "p50_ms": 1250,
               "p95_ms": 12.5}]},
    {"runs": 1.0, "days": 3}]})");
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_test_history(ctx, answer, "login", 30); }),
            "environment prod: 10 run(s), 8 passed, 1 failed, 1 error; flaky 1 of 8 suite run "
            "case(s) (12%)\n"
            "  DAY         PASSED  FAILED  ERROR  P50   P95\n"
            "  2024-05-01  8       1       1      1.2s  -\n"
            "\n"
            "no environment: 0 run(s), 0 passed, 0 failed, 0 error\n"
            "  DAY  PASSED  FAILED  ERROR  P50  P95\n"
            "\n"
            "kept runs of the last 30 days only (durations of passed runs)\n");
  EXPECT_EQ(test::print_history("login", json::parse(R"({"items": []})"), 7),
            "login: no kept runs in the last 7 days\n");
  EXPECT_EQ(test_history_row(json::parse(R"({"p50_ms": 50, "p95_ms": 0})"))[4], "0.1s");
}

TEST(TestPrinters, MonitorShow) {
  const json monitor = json::parse(R"({"name": "m1", "params": {"a": 1},
    "last_run_at": "2024-05-01T00:00:00+01:00", "unplaced_reason": "no runner in pool eu",
    "runner_states": []})");
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_monitor_show(ctx, monitor); }),
            "name:        m1\n"
            "owner:       -\n"
            "path:        -\n"
            "test:        -\n"
            "environment: -\n"
            "params:      a=1\n"
            "interval:    -\n"
            "timeout:     -\n"
            "selector:    -\n"
            "runners:     -\n"
            "last run:    2024-04-30T23:00:00Z\n"
            "unplaced: no runner in pool eu\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_monitor_list(ctx, json::parse(R"({"items": [{"name": "m",
                "runners": {"total": 3, "failed": 1}}]})"));
            }),
            "NAME  TEST  ENV  OWNER  INTERVAL  RUNNERS  PASSED  FAILED  ERROR  STALE  LAST RUN\n"
            "m     -     -    -      -         3        -       1       -      -      -\n");
}

TEST(TestPrinters, Usage) {
  const json agents = json::parse(R"({"items": [
    {"host_name": "h1", "runner": {"usage": {"last_collection": "2024-05-01T00:00:00.9Z",
      "products": ["office"], "error": null}}},
    {"host_name": "h2", "runner": {"usage": null}}, {"host_name": "h3"}]})");
  const json hosts = usage::collect_items(agents);
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_usage_list(ctx, hosts); }),
            "HOST  COLLECTED               PRODUCTS  ERROR\n"
            "h1    2024-05-01T00:00:00.9Z  office    -\n"
            "hosts collecting: 1\n");
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_usage_list(ctx, json::array()); }),
            "HOST  COLLECTED  PRODUCTS  ERROR\nhosts collecting: 0\n");

  const json view = json::parse(R"({"host": "h1", "health": {"products": ["office"]},
    "collects": {"object": "apps", "interval": "1h", "port": 9100, "unmapped": false,
      "products": [{"name": "office", "match": ["winword", "excel"]}, {"name": "zoom"}],
      "web": {"domains": ["a.example", "b.example"]}}})");
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_usage_show(ctx, view); }),
            "host:          h1\n"
            "object:        apps\n"
            "interval:      1h\n"
            "port:          9100\n"
            "unmapped:      no\n"
            "collected:     -\n"
            "products seen: office\n"
            "error:         -\n"
            "\nproducts:\n"
            "  office winword, excel\n"
            "  zoom \n"
            "\nweb domains (nothing else is recorded):\n"
            "  a.example, b.example\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_usage_show(ctx, json{{"host", "h9"}, {"collects", nullptr}});
            }),
            "h9 collects no usage\n");
  EXPECT_TRUE(printed_text([&](auto& ctx) {
                return print_usage_show(ctx, json{{"host", "h9"}, {"collects", json::object()}});
              }).ends_with("error:         -\n\nno web domains: no browser is observed\n"));
}

TEST(TestPrinters, PairingAndModuleFiles) {
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_explore_pairing(ctx, json{{"expires_at", "2024-05-01T00:00:00.5Z"}});
            }),
            "Run on the computer to lend (until 2024-05-01T00:00:00.5Z; the code works once):\n\n"
            "  -\n\nIt serves your exploration sessions until stopped with Ctrl-C.\n");
  const auto files = test::module_files_to_json({{"lib/a.js", "export {}"}});
  EXPECT_EQ(json(files), json::parse(R"([{"content": "export {}", "path": "lib/a.js"}])"));
}

}  // namespace
}  // namespace ov::output
