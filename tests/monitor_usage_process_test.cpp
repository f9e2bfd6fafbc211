// `monitor` and `usage` run as child processes against the fake platform over HTTPS.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform_process.hpp"

namespace {

using nlohmann::json;
using ov::testing::json_answer;

class MonitorUsageProcess : public ov::testing::PlatformProcessTest {};

// The fixture's fake platform serves these answers and records every request, which take_requests
// hands back and clears.
TEST_F(MonitorUsageProcess, MonitorListShowAndRun) {
  platform_.on("GET", "/api/v1/monitors", json_answer(R"({"items":[{"name":"shop"}]})"));
  EXPECT_EQ(run({"monitor", "list"}).exit_code, 0);
  EXPECT_EQ(run({"monitor", "list", "--test", "check out"}).exit_code, 0);
  EXPECT_EQ(run({"monitor", "list", "--test", "t", "--status", "failing"}).exit_code, 0);
  platform_.on("GET", "/api/v1/monitors/my shop", json_answer(R"({"name":"my shop"})"));
  EXPECT_EQ(run({"monitor", "show", "my shop"}).exit_code, 0);
  std::vector<std::string> targets;
  for (const auto& r : take_requests()) targets.push_back(r.target);
  // limit=1000 always comes last. The blank in the test value becomes "+", --status comes before
  // --test whatever the flag order, and the blank in the path segment becomes %20.
  EXPECT_EQ(targets, (std::vector<std::string>{"/api/v1/monitors?limit=1000",
                                               "/api/v1/monitors?test=check+out&limit=1000",
                                               "/api/v1/monitors?status=failing&test=t&limit=1000",
                                               "/api/v1/monitors/my%20shop"}));

  // Exit 0 only for an empty list or one where every result is exactly "passed". Uppercase, null,
  // a failed item or a missing items member gives 3. Table mode prints nothing on stderr, and JSON
  // mode echoes the answer unchanged.
  const struct {
    const char* answer;
    int code;
  } runs[] = {
      {R"({"items":[{"runner":"a","result":"passed"},{"runner":"b","result":"passed"}]})", 0},
      {R"({"items":[]})", 0},
      {R"({"items":[{"result":"passed"},{"result":"failed"}]})", 3},
      {R"({"items":[{"result":"PASSED"}]})", 3},
      {R"({"items":[{"result":null}]})", 3},
      {R"({})", 3},
  };
  for (const auto& c : runs) {
    platform_.on("POST", "/api/v1/monitors/my shop/runs", json_answer(c.answer));
    auto table = run({"monitor", "run", "my shop"});
    EXPECT_EQ(table.exit_code, c.code) << c.answer;
    EXPECT_EQ(table.err, "");
    auto as_json = run({"-o", "json", "monitor", "run", "my shop", "--runner", "h 1"});
    EXPECT_EQ(as_json.exit_code, c.code) << c.answer;
    EXPECT_EQ(json::parse(as_json.out), json::parse(c.answer));
  }
  const auto sent = take_requests();
  // Each pass sends the table run first, then the JSON run: the body is "{}" without --runner and
  // carries the runner with it.
  EXPECT_EQ(sent[0].target, "/api/v1/monitors/my%20shop/runs");
  EXPECT_EQ(sent[0].body, "{}");
  EXPECT_EQ(sent[1].body, R"({"runner":"h 1"})");
}

// Four agents: a1 with usage and a null error, a2 with usage null, a3 with no runner, and a4 with
// usage and an empty error.
constexpr const char* kAgents =
    R"({"items":[{"id":"a1","host_name":"web-1","runner":{"usage":{"last_collection":)"
    R"("2026-05-01T10:00:00Z","products":4,"error":null}}},)"
    R"({"id":"a2","host_name":"web-2","runner":{"usage":null}},)"
    R"({"id":"a3","host_name":"web-3"},)"
    R"({"id":"a4","host_name":"web-4","runner":{"usage":{"products":1,"error":""}}}]})";

TEST_F(MonitorUsageProcess, UsageListAndShow) {
  platform_.on("GET", "/api/v1/agents", json_answer(kAgents));
  auto list = run({"usage", "list"});
  // Two hosts count as collecting, a1 and a4, the two with a usage object, and the list exits 3.
  // The list holding only a2 below exits 0.
  EXPECT_EQ(list.exit_code, 3);
  EXPECT_EQ(list.err, "");
  EXPECT_TRUE(list.out.ends_with("hosts collecting: 2\n")) << list.out;
  auto as_json = run({"-o", "json", "usage", "list"});
  EXPECT_EQ(as_json.exit_code, 3);
  const auto hosts = json::parse(as_json.out);
  ASSERT_TRUE(hosts.is_array());
  EXPECT_EQ(hosts.size(), 2u);
  // JSON holds only the collecting hosts, in answer order, so a4 is second.
  EXPECT_EQ(hosts[1]["id"], "a4");
  EXPECT_EQ(take_requests().at(0).target, "/api/v1/agents?kind=orvelle-agent");

  platform_.on("GET", "/api/v1/agents", json_answer(R"({"items":[{"id":"a2"}]})"));
  auto none = run({"usage", "list"});
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_TRUE(none.out.ends_with("hosts collecting: 0\n")) << none.out;

  platform_.on(
      "GET", "/api/v1/agents/web 1",
      json_answer(R"({"id":"a/1","host_name":"web-1","runner":{"usage":{"products":4}}})"));
  platform_.on("GET", "/api/v1/agents/a/1/config",
               json_answer(R"({"content":"{\"usage\":{\"interval\":\"1h\",\"products\":[]}}"})"));
  // The host is found by name. Its config is then fetched by the returned id, and the usage object
  // parsed from the config's content string becomes "collects". runner.usage becomes "health".
  auto show = run({"-o", "json", "usage", "show", "web 1"});
  EXPECT_EQ(show.exit_code, 0) << show.err;
  EXPECT_EQ(json::parse(show.out), json::parse(R"({"collects":{"interval":"1h","products":[]},)"
                                               R"("health":{"products":4},"host":"web-1"})"));
  // Drops the requests so far, so the targets checked below come from the next show only.
  take_requests();
  // Content that isn't JSON counts as no usage collected, and the command still exits 0.
  platform_.on("GET", "/api/v1/agents/a/1/config", json_answer(R"({"content":"not json"})"));
  auto nothing = run({"usage", "show", "web 1"});
  EXPECT_EQ(nothing.exit_code, 0);
  EXPECT_EQ(nothing.out, "web-1 collects no usage\n");
  std::vector<std::string> targets;
  for (const auto& r : take_requests()) targets.push_back(r.target);
  EXPECT_EQ(targets,
            (std::vector<std::string>{"/api/v1/agents/web%201", "/api/v1/agents/a%2F1/config"}));
}

}  // namespace
