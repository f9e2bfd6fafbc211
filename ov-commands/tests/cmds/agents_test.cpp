/*
 * Tests the `agents` command family: how filters, grouping and pipeline options become request
 * paths with percent-encoded query pairs, and how list, summary and pipelines answers print as
 * tables or JSON. Each Invocation queues canned answers on its transport and runs one command
 * record. The test then reads back the exit code, the captured standard output and standard error,
 * and the requests that were sent. Later tests use the same command to pin down how API errors, a
 * refused in-process command and a failing error stream map to messages and exit codes.
 */
#include "ov/commands/cmds/fleet/agents.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cmds/invocation.hpp"

namespace ov {
namespace {

using ov::testing::CapturedContext;
using ov::testing::Invocation;
using types::AgentKind;

// The query pairs follow a fixed order (selector, kind, health, sync, sync_reason, version, sort)
// whichever fields are set. With no field and no sort set, the path has no "?" at all.
TEST(AgentsPaths, QueryPairsInTheirOrder) {
  cli::AgentFilter none;
  EXPECT_EQ(fleet::agents_list_path(none, std::nullopt), "/api/v1/agents");
  cli::AgentFilter all;
  all.selector = "env in (prod),!legacy";
  // Duplicate kinds are kept, not merged: the list is sent as "vector,telegraf,vector", with each
  // comma encoded as %2C.
  all.kind = {AgentKind::Vector, AgentKind::Telegraf, AgentKind::Vector};
  all.health = "degraded,down";
  all.sync = "drift";
  all.sync_reason = "pending approval";
  all.version = "1.2";
  // Spaces encode as "+" and reserved characters as percent escapes, so "(" becomes %28 and "!"
  // becomes %21. The sort argument always comes last.
  EXPECT_EQ(fleet::agents_list_path(all, "-last_seen_at"),
            "/api/v1/agents?selector=env+in+%28prod%29%2C%21legacy&kind=vector%2Ctelegraf%2Cvector"
            "&health=degraded%2Cdown&sync=drift&sync_reason=pending+approval&version=1.2"
            "&sort=-last_seen_at");

  cli::AgentsSummary summary;
  summary.by = {"health", "sync"};
  EXPECT_EQ(fleet::agents_summary_path(summary), "/api/v1/agents/summary?group_by=health%2Csync");
  // An empty group-by list still sends "group_by=" with no value instead of dropping the pair, and
  // kind follows it.
  summary.by.clear();
  summary.kind = AgentKind::ElasticAgent;
  EXPECT_EQ(fleet::agents_summary_path(summary),
            "/api/v1/agents/summary?group_by=&kind=elastic-agent");

  cli::AgentsPipelines pipelines;
  // A default pipelines record gives measure=errors, minutes=60 and limit=20. Limit stays last
  // even when kind and selector are inserted before it.
  EXPECT_EQ(fleet::agents_pipelines_path(pipelines),
            "/api/v1/agents/pipelines?measure=errors&minutes=60&limit=20");
  pipelines.kind = "vector";
  pipelines.selector = "a=b";
  EXPECT_EQ(
      fleet::agents_pipelines_path(pipelines),
      "/api/v1/agents/pipelines?measure=errors&minutes=60&kind=vector&selector=a%3Db&limit=20");
}

// The first answer carries next_cursor "p2", so a second request is made. The second answer has no
// cursor, so gathering stops, and both pages' items land in a single table.
TEST(Agents, ListGathersPagesAndPrintsOneTable) {
  Invocation run("agents");
  run.transport
      ->answer(200, R"({"items":[{"host_name":"web-1","kind":"vector","version":"0.40.0",
          "health":"ok","sync":"synced","desired":{"revision":7},"applied":{"revision":7}}],
          "next_cursor":"p2"})")
      .answer(200, R"({"items":[{"host_name":"db-1","kind":"telegraf","health":"down",
          "sync":"drift","sync_reason":"offline","pending_approval":true,"quarantined":true}]})");
  EXPECT_EQ(run.execute(cli::AgentsArgs{}), 0);
  EXPECT_EQ(run.c.err, "");
  EXPECT_NE(run.c.out.find("HOST"), std::string::npos);
  EXPECT_NE(run.c.out.find("web-1"), std::string::npos);
  // sync_reason is shown in parentheses after the sync state, and the true flags pending_approval
  // and quarantined are joined with a comma.
  EXPECT_NE(run.c.out.find("drift (offline)"), std::string::npos);
  EXPECT_NE(run.c.out.find("pending-approval,quarantined"), std::string::npos);
  ASSERT_EQ(run.transport->requests.size(), 2u);
  // A follow-up page is requested with limit=1000 and with the cursor passed back verbatim.
  EXPECT_EQ(run.transport->requests[1].path, "/api/v1/agents?limit=1000&cursor=p2");
}

TEST(Agents, JsonModePrintsTheGatheredObject) {
  Invocation run("agents");
  run.transport->answer(200, R"({"items":[1],"next_cursor":"x"})").answer(200, R"({"items":[2]})");
  EXPECT_EQ(run.execute(cli::AgentsArgs{}, true), 0);
  // In JSON mode the items of both pages are concatenated into one array. next_cursor is printed
  // as null because gathering ended.
  EXPECT_EQ(run.c.out, "{\n  \"items\": [\n    1,\n    2\n  ],\n  \"next_cursor\": null\n}\n");
}

TEST(Agents, InvalidSelectorSendsNothing) {
  // Each pass puts the same unbalanced selector into a different place: the list filter (0), a
  // summary (1) or a pipelines record (2).
  for (int form = 0; form < 3; ++form) {
    Invocation run("agents");
    cli::AgentsArgs args;
    const std::string bad = "tier in (web";
    if (form == 0) args.filter.selector = bad;
    if (form == 1) args.command = cli::AgentsSummary{{"health"}, bad, std::nullopt};
    if (form == 2) {
      cli::AgentsPipelines p;
      p.selector = bad;
      args.command = p;
    }
    // The selector is checked before any request: exit 2, an empty request log, and nothing on
    // standard output.
    EXPECT_EQ(run.execute(args), 2) << form;
    EXPECT_TRUE(run.transport->requests.empty());
    EXPECT_TRUE(run.c.err.starts_with("error: invalid selector: ")) << run.c.err;
    EXPECT_EQ(run.c.out, "");
  }
}

TEST(Agents, SummaryAndPipelines) {
  Invocation run("agents");
  run.transport->answer(200, R"({"groups":[{"key":{"health":"ok"},"count":3}],"total":3})");
  cli::AgentsArgs args;
  args.command = cli::AgentsSummary{{"health", "sync"}, std::nullopt, std::nullopt};
  EXPECT_EQ(run.execute(args), 0);
  // A grouping key missing from a group's key object prints as "-". The total comes after the
  // table.
  EXPECT_EQ(run.c.out, "HEALTH  SYNC  AGENTS\nok      -     3\ntotal: 3\n");

  Invocation pipes("agents");
  const std::string answer = R"({"history_status":"complete","items":[],"total":0})";
  pipes.transport->answer(200, answer);
  args.command = cli::AgentsPipelines{};
  // In JSON mode the pipelines answer is printed again, indented by two spaces.
  EXPECT_EQ(pipes.execute(args, true), 0);
  EXPECT_EQ(pipes.c.out,
            "{\n  \"history_status\": \"complete\",\n  \"items\": [],\n  \"total\": 0\n}\n");
}

// How a failed command is printed and which exit code it ends with.
TEST(Execute, ApiErrorsPrintTheirDiagnosticsAndBody) {
  const std::string body =
      R"({"code":"conflict","title":"Conflict","detail":"revision moved","diagnostics":[
      {"level":"spec","severity":"error","code":"spec.a","message":"first","file":"layers/x.toml","line":3},
      {"level":"schema","severity":"warning","code":"spec.b","message":"second"}]})";
  Invocation table("agents");
  table.transport->answer(409, body);
  // A 409 exits with 3. The head line is "error: <status> <detail> (<code>)", then each diagnostic
  // is indented, with file:line only when a file is given.
  EXPECT_EQ(table.execute(cli::AgentsArgs{}), 3);
  EXPECT_EQ(table.c.out, "");
  EXPECT_EQ(table.c.err,
            "error: 409 revision moved (conflict)\n"
            "  error [spec] layers/x.toml:3: first (spec.a)\n"
            "  warning [schema] second (spec.b)\n");

  Invocation json("agents");
  json.transport->answer(409, body);
  EXPECT_EQ(json.execute(cli::AgentsArgs{}, true), 3);
  EXPECT_TRUE(json.c.out.starts_with("{\n  \"code\": \"conflict\",\n")) << json.c.out;
  EXPECT_TRUE(json.c.out.ends_with("}\n"));
  // In JSON mode the body goes to standard output, but standard error carries the same text as in
  // table mode.
  EXPECT_EQ(json.c.err, table.c.err);

  // 404 and 500 end with exit 1, while 412 and 422 (like 409 above) end with 3. With only a title
  // in the body, the title is printed and no code follows it.
  for (auto [status, code] :
       std::vector<std::pair<int, int>>{{404, 1}, {412, 3}, {422, 3}, {500, 1}}) {
    Invocation r("agents");
    r.transport->answer(static_cast<std::uint16_t>(status), R"({"title":"no"})");
    EXPECT_EQ(r.execute(cli::AgentsArgs{}), code) << status;
    EXPECT_EQ(r.c.err, fmt::format("error: {} no\n", status));
  }
}

TEST(Execute, OtherOutcomes) {
  Invocation login("login");
  // login is refused with exit 2 and a message naming orvellectl.
  EXPECT_EQ(login.execute(cli::LoginArgs{}), 2);
  EXPECT_EQ(login.c.err, "error: login and context are commands of orvellectl itself\n");

  // An error with causes prints them on one line; a closed standard error changes no exit code.
  CapturedContext broken(false, false, true);
  // Only returning matters here; nothing is read back from the broken context.
  lib::print_error(broken.ctx, Error::facility("disk full").context("writing x"));
  CapturedContext ok;
  lib::print_error(ok.ctx, Error::facility("disk full").context("writing x"));
  // The context added last is printed first, separated from the cause by ": ".
  EXPECT_EQ(ok.err, "error: writing x: disk full\n");

  Invocation closed("agents");
  // Standard error is swapped for a MemoryWriter built with a true flag over the same captured
  // string, and the 422 must still end with exit 3.
  closed.c.ctx.err = std::make_unique<ov::testing::MemoryWriter>(closed.c.err, true);
  closed.transport->answer(422, "{}");
  EXPECT_EQ(closed.execute(cli::AgentsArgs{}), 3);
}

TEST(Execute, GlobalOptionsReachTheContext) {
  Invocation run("agents");
  // The global options ask for JSON output with the second flag set. After execute, the context
  // carries json and no_wait.
  cli::Cli cli{cli::Global{cli::OutputFormat::json, true, std::nullopt}, cli::Placements{},
               "placements"};
  lib::execute(run.c.ctx, std::move(cli));
  EXPECT_TRUE(run.c.ctx.json);
  EXPECT_TRUE(run.c.ctx.no_wait);
}

}  // namespace
}  // namespace ov
