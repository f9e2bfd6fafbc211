// The road of one request: `orvellectl agents` run as a child process against the fake platform
// over HTTPS, and how the dispatcher prints failures and maps them to exit codes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform_process.hpp"

namespace {

using ov::test::ProcessResult;
using ov::testing::json_answer;

class AgentsProcessTest : public ov::testing::PlatformProcessTest {
 protected:
  static std::string agent(const std::string& host, const std::string& kind) {
    return nlohmann::json{{"host_name", host},
                          {"kind", kind},
                          {"version", "1.0"},
                          {"health", "ok"},
                          {"sync", "synced"},
                          {"desired", {{"revision", 4}}},
                          {"applied", {{"revision", 3}}}}
        .dump();
  }
};

TEST_F(AgentsProcessTest, GathersThreePagesIntoOneTable) {
  platform_.queue(
      "GET", "/api/v1/agents",
      {json_answer(R"({"items":[)" + agent("web-1", "vector") + "," + agent("web-2", "vector") +
                   R"(],"next_cursor":"page 2"})"),
       json_answer(R"({"items":[)" + agent("db-1", "telegraf") + R"(],"next_cursor":"page/3"})"),
       json_answer(R"({"items":[)" + agent("edge-1", "alloy") +
                   R"(],"next_cursor":null,"total":4})")});
  ProcessResult r = run({"agents"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "HOST    KIND      VERSION  HEALTH  SYNC    DESIRED  APPLIED  FLAGS\n"
            "web-1   vector    1.0      ok      synced  r4       r3       -\n"
            "web-2   vector    1.0      ok      synced  r4       r3       -\n"
            "db-1    telegraf  1.0      ok      synced  r4       r3       -\n"
            "edge-1  alloy     1.0      ok      synced  r4       r3       -\n");
  const auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/api/v1/agents?limit=1000");
  EXPECT_EQ(requests[1].target, "/api/v1/agents?limit=1000&cursor=page%202");
  EXPECT_EQ(requests[2].target, "/api/v1/agents?limit=1000&cursor=page%2F3");
  for (const auto& request : requests) {
    EXPECT_EQ(request.header("authorization"), "Bearer ovt_process_test");
    EXPECT_FALSE(request.header("idempotency-key").has_value());
  }
}

TEST_F(AgentsProcessTest, JsonOutputIsTheGatheredObject) {
  platform_.queue("GET", "/api/v1/agents",
                  {json_answer(R"({"items":[{"b":1,"a":2}],"next_cursor":"c"})"),
                   json_answer(R"({"total":1,"items":[{"z":true}]})")});
  ProcessResult r = run({"--output", "json", "agents"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n"
            "  \"items\": [\n"
            "    {\n      \"a\": 2,\n      \"b\": 1\n    },\n"
            "    {\n      \"z\": true\n    }\n"
            "  ],\n"
            "  \"next_cursor\": null,\n"
            "  \"total\": 1\n"
            "}\n");
}

TEST_F(AgentsProcessTest, FiltersGoOutAsQueryKeys) {
  platform_.on("GET", "/api/v1/agents", json_answer(R"({"items":[]})"));
  ProcessResult r = run({"agents", "--selector", "env in (prod),!legacy", "--kind", "vector",
                         "--kind", "telegraf", "--health", "degraded", "--sort", "-last_seen_at"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "HOST  KIND  VERSION  HEALTH  SYNC  DESIRED  APPLIED  FLAGS\n");
  const auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target,
            "/api/v1/agents?selector=env+in+%28prod%29%2C%21legacy&kind=vector%2Ctelegraf"
            "&health=degraded&sort=-last_seen_at&limit=1000");

  platform_.on(
      "GET", "/api/v1/agents/summary",
      json_answer(R"({"groups":[{"key":{"health":"ok","sync":"synced"},"count":2}],"total":2})"));
  ProcessResult summary = run({"agents", "summary", "--by", "health,sync"});
  EXPECT_EQ(summary.exit_code, 0) << summary.err;
  EXPECT_EQ(summary.out, "HEALTH  SYNC    AGENTS\nok      synced  2\ntotal: 2\n");
  EXPECT_EQ(platform_.requests().back().target, "/api/v1/agents/summary?group_by=health%2Csync");
}

TEST_F(AgentsProcessTest, ApiErrorWithDiagnostics) {
  const std::string body =
      R"({"code":"invalid_filter","title":"Unprocessable","detail":"bad filter","diagnostics":[
        {"level":"spec","severity":"error","code":"spec.selector","message":"unknown key","file":"f.toml","line":2},
        {"level":"schema","severity":"warning","code":"spec.sort","message":"ignored"}]})";
  platform_.on("GET", "/api/v1/agents", json_answer(body, 422));
  const std::string lines =
      "error: 422 bad filter (invalid_filter)\n"
      "  error [spec] f.toml:2: unknown key (spec.selector)\n"
      "  warning [schema] ignored (spec.sort)\n";

  ProcessResult table = run({"agents"});
  EXPECT_EQ(table.exit_code, 3);
  EXPECT_EQ(table.out, "");
  EXPECT_EQ(table.err, lines);

  ProcessResult json = run({"-o", "json", "agents"});
  EXPECT_EQ(json.exit_code, 3);
  EXPECT_EQ(json.err, lines);
  auto printed = nlohmann::json::parse(json.out);
  EXPECT_EQ(printed, nlohmann::json::parse(body));
  EXPECT_TRUE(json.out.starts_with("{\n  \"code\": \"invalid_filter\",\n")) << json.out;
}

TEST_F(AgentsProcessTest, OtherFailuresEndWithOne) {
  platform_.on("GET", "/api/v1/agents", json_answer(R"({"title":"Forbidden"})", 403));
  ProcessResult forbidden = run({"agents"});
  EXPECT_EQ(forbidden.exit_code, 1);
  EXPECT_EQ(forbidden.err, "error: 403 Forbidden\n");

  // A selector that does not parse is refused before any request.
  platform_.clear_requests();
  ProcessResult selector = run({"agents", "--selector", "tier in (web"});
  EXPECT_EQ(selector.exit_code, 2);
  EXPECT_TRUE(selector.err.starts_with("error: invalid selector: ")) << selector.err;
  EXPECT_TRUE(platform_.requests().empty());

  // Failures before the command runs: an unknown --context, an unreadable configuration.
  ProcessResult context = run({"--context", "nowhere", "agents"});
  EXPECT_EQ(context.exit_code, 1);
  EXPECT_EQ(context.err, "error: no context nowhere\n");
  std::filesystem::create_directories(home_ / "config" / "orvellectl");
  std::ofstream(home_ / "config" / "orvellectl" / "config.toml") << "current = [\n";
  ProcessResult config = run({"commands"});
  EXPECT_EQ(config.exit_code, 1);
  EXPECT_EQ(config.out, "");
  EXPECT_TRUE(config.err.starts_with("error: reading ")) << config.err;
}

}  // namespace
