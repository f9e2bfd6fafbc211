/*
 * Tests `wait_operation`, `progress_line` and `resolve_host_agent` against a `FakeTransport` whose
 * answers are scripted in order. The fixture puts the transport into a captured context and sets a
 * 2-second poll interval. Each test can then check the requests sent, the waits the recording
 * sleeper saw, and the text written to the error stream. An answer left unscripted makes `send`
 * fail with a facility error.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/fake_transport.hpp"
#include "output/capture.hpp"
#include "ov/commands/host_agent.hpp"
#include "ov/commands/operation_wait.hpp"

namespace ov::cmds {
namespace {

using namespace std::chrono_literals;
using ov::testing::CapturedContext;
using ov::testing::FakeTransport;

struct Fixture {
  Fixture() {
    transport = std::make_shared<FakeTransport>();
    c.ctx.transport = transport;
    // Fixing the interval lets the tests compare the recorded waits exactly.
    c.ctx.poll_interval = 2000ms;
  }
  std::shared_ptr<FakeTransport> transport;
  CapturedContext c;
};

TEST(WaitOperation, FinalRecordIsReturnedAtOnce) {
  Fixture f;
  // A record that is already final is returned without any poll or progress output.
  auto r = wait_operation(f.c.ctx, {{"id", "op1"}, {"state", "succeeded"}});
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(f.transport->requests.empty());
  EXPECT_EQ(f.c.err, "");
}

TEST(WaitOperation, ProgressLinesOnlyOnChange) {
  Fixture f;
  // The initial record and the first poll both report 25%. The repeat prints nothing, and the
  // final failed record prints no progress line.
  f.transport->answer(200, R"({"id":"op 1","kind":"deploy","state":"running","progress":0.25})")
      .answer(200, R"({"id":"op 1","kind":"deploy","state":"running","progress":0.5})")
      .answer(200, R"({"id":"op 1","kind":"deploy","state":"failed","error":"x"})");
  auto r = wait_operation(
      f.c.ctx, {{"id", "op 1"}, {"kind", "deploy"}, {"state", "running"}, {"progress", 0.25}});
  ASSERT_TRUE(r.has_value()) << r.error().full_text();
  // A failed operation is still a successful wait: the final record is returned for the caller to
  // judge.
  EXPECT_EQ((*r)["state"], "failed");
  EXPECT_EQ((*r)["error"], "x");
  EXPECT_EQ(f.c.err, "deploy running: 25%\ndeploy running: 50%\n");
  ASSERT_EQ(f.transport->requests.size(), 3u);
  // The space in the id is percent-encoded in the polled path.
  EXPECT_EQ(f.transport->requests[0].path, "/api/v1/operations/op%201");
  // One 2-second sleep comes before each of the three polls.
  EXPECT_EQ(f.transport->sleeps->waits, (std::vector<std::chrono::milliseconds>{2s, 2s, 2s}));
}

// A poll answered by something other than the API ends the wait naming the poll: before, an
// empty or cut answer read as a record without a state.
TEST(WaitOperation, APollThatIsNotJsonEndsTheWaitNamingIt) {
  // An empty body and a cut-off JSON body both end the wait after one request. The error names the
  // method, path, status and content type.
  for (const std::string& body : {std::string(), std::string(R"({"id":"op1","state":"succ)")}) {
    Fixture f;
    f.transport->answer(200, body, {{"content-type", "application/json"}});
    auto r = wait_operation(f.c.ctx, {{"id", "op1"}, {"state", "running"}});
    ASSERT_FALSE(r.has_value()) << body;
    EXPECT_TRUE(r.error().full_text().starts_with(
        "GET /api/v1/operations/op1: the answer (200, application/json) is "))
        << r.error().full_text();
    EXPECT_EQ(f.transport->requests.size(), 1u);
  }
}

TEST(WaitOperation, ProgressLineForms) {
  struct Case {
    nlohmann::json record;
    std::string want;
  };
  // Without a kind the line says "operation". A non-string kind gives "operation " with nothing
  // after it. Progress is shown as a rounded percentage: 0.125 gives 12 and 0.135 gives 14. It is
  // not capped at 100 (1.5 gives 150%) and is ignored when it is not a number.
  const Case cases[] = {
      {{{"kind", "deploy"}, {"state", "running"}}, "deploy running"},
      {{{"state", "queued"}}, "operation queued"},
      {{{"kind", 5}}, "operation "},
      {{{"kind", "k"}, {"state", "s"}, {"progress", 0.996}}, "k s: 100%"},
      {{{"kind", "k"}, {"state", "s"}, {"progress", 0.994}}, "k s: 99%"},
      {{{"kind", "k"}, {"state", "s"}, {"progress", 0.125}}, "k s: 12%"},
      {{{"kind", "k"}, {"state", "s"}, {"progress", 0.135}}, "k s: 14%"},
      {{{"kind", "k"}, {"state", "s"}, {"progress", 1.5}}, "k s: 150%"},
      {{{"kind", "k"}, {"state", "s"}, {"progress", 1}}, "k s: 100%"},
      {{{"kind", "k"}, {"state", "s"}, {"progress", "1"}}, "k s"},
  };
  for (const auto& c : cases) EXPECT_EQ(progress_line(c.record), c.want) << c.record.dump();
}

TEST(WaitOperation, ErrorsEndTheWait) {
  Fixture f;
  // An empty id would poll the operations collection itself.
  for (const nlohmann::json& bad :
       {nlohmann::json{{"state", "running"}}, nlohmann::json{{"id", 7}}, nlohmann::json::array(),
        nlohmann::json{{"id", ""}, {"state", "running"}}}) {
    auto r = wait_operation(f.c.ctx, bad);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().full_text(), "no operation id in " + bad.dump());
  }
  EXPECT_TRUE(f.transport->requests.empty());
  // An HTTP error from a poll ends the wait with the API error text.
  f.transport->answer(404, R"({"title":"gone"})");
  auto r = wait_operation(f.c.ctx, {{"id", "o"}, {"state", "running"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().full_text(), "404 gone");
}

// A polled record that can never become final ends the wait instead of polling for ever.
TEST(WaitOperation, APolledRecordWithoutAStateEndsTheWait) {
  // A missing, non-string or empty state, or an array answer, fails at the first poll. The
  // scripted "succeeded" answer is never requested.
  for (const char* polled : {R"({"id":"o"})", R"({"id":"o","state":7})", R"({"id":"o","state":""})",
                             R"([])"}) {
    Fixture f;
    f.transport->answer(200, polled).answer(200, R"({"id":"o","state":"succeeded"})");
    auto r = wait_operation(f.c.ctx, {{"id", "o"}, {"state", "running"}});
    ASSERT_FALSE(r.has_value()) << polled;
    EXPECT_EQ(r.error().full_text(), "no state in the answer to GET /api/v1/operations/o") << polled;
    EXPECT_EQ(f.transport->requests.size(), 1u) << polled;
  }
}

TEST(HostAgent, ChoosesTheOneAgent) {
  const std::string two =
      R"({"agents":[{"kind":"telegraf","id":"a1"},{"kind":"vector","id":"a2"}]})";
  struct Case {
    std::string body;
    std::optional<types::AgentKind> kind;
    std::string want;  // the chosen id, or the error text
    int exit = 0;
  };
  // Several agents with no kind is a usage error (exit 2). Missing, absent-kind or duplicate-kind
  // cases exit with 1. A lone agent is chosen without a kind.
  const Case cases[] = {
      {two, std::nullopt, "host web 1 has several agents; give --kind", 2},
      {two, types::AgentKind::Vector, "a2"},
      {two, types::AgentKind::Alloy, "host web 1 has no alloy agent", 1},
      {R"({"agents":[{"kind":"vector","id":"a"},{"kind":"vector","id":"b"}]})",
       types::AgentKind::Vector, "host web 1 has several vector agents", 1},
      {R"({"name":"web 1"})", std::nullopt, "host web 1 has no agents", 1},
      {R"({"agents":[{"kind":"vector","id":"only"}]})", std::nullopt, "only"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.transport->answer(200, c.body);
    auto r = resolve_host_agent(f.c.ctx, "web 1", c.kind);
    // The host name is percent-encoded into a single path segment.
    EXPECT_EQ(f.transport->requests.at(0).path, "/api/v1/hosts/web%201");
    if (c.exit == 0) {
      ASSERT_TRUE(r.has_value()) << r.error().full_text();
      EXPECT_EQ(r->id, c.want);
      EXPECT_EQ(r->record["id"], c.want);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().full_text(), c.want);
      EXPECT_EQ(exit_code(r.error()), c.exit);
    }
  }
}

TEST(HostAgent, DotSegmentsCannotReachAnotherResource) {
  Fixture f;
  f.transport->answer(404, R"({"title":"no host"})");
  auto r = resolve_host_agent(f.c.ctx, "..", std::nullopt);
  ASSERT_FALSE(r.has_value());
  // Each dot is encoded, so ".." cannot be read as a parent-directory step out of the hosts
  // collection.
  EXPECT_EQ(f.transport->requests.at(0).path, "/api/v1/hosts/%2E%2E");
  EXPECT_EQ(r.error().full_text(), "404 no host");
}

}  // namespace
}  // namespace ov::cmds
