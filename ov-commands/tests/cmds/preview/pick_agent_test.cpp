/*
 * Tests for `pick_agent`, which sends one GET for a host and builds the target body of a preview
 * from the answer. When no version is given and the chosen kind, or the host's only kind, has
 * exactly one agent, the body names that agent by id. Otherwise it names the host by the answer's
 * name together with a kind and a version. Usage errors (exit code 2) ask for --kind. A missing or
 * empty id or name is a plain error (exit code 1). The second test runs the whole render and
 * explain commands and checks that they stop after the host request.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "api/fake_transport.hpp"
#include "cmds/invocation.hpp"
#include "output/capture.hpp"
#include "ov/commands/cmds/preview/render.hpp"

namespace ov::preview {
namespace {

using nlohmann::json;
using ov::testing::CapturedContext;
using ov::testing::FakeTransport;
using types::AgentKind;

TEST(PickAgent, TargetFormsAndUsageErrors) {
  // One telegraf agent, two vector agents, one custom agent and one agent with no kind. The
  // kindless agent is never counted as a kind.
  const std::string host = R"({"name": "web-1", "agents": [
    {"id": "t1", "kind": "telegraf"}, {"id": "v1", "kind": "vector"}, {"id": "v2", "kind": "vector"},
    {"id": "c1", "kind": "custom"}, {"id": "n1"}]})";
  // One case: the host answer, the requested kind and version, and either the expected body or the
  // expected error text.
  struct Case {
    std::string host;
    std::optional<AgentKind> kind;
    std::optional<std::string> version;
    std::string target;  // or the error text
    bool usage = false;
    bool failed = false;  // a plain error (exit code 1)
  };
  // With one telegraf agent and no version, the body is that agent's id. Asking for a version, or
  // for vector (which has two agents), switches to the host-and-kind form. Alloy, which the host
  // lacks, also takes that form. Without --kind, several kinds is a usage error.
  const std::vector<Case> cases = {
      {host, AgentKind::Telegraf, std::nullopt, R"({"agent_id": "t1"})"},
      {host, AgentKind::Telegraf, "1.2",
       R"({"agent_kind": "telegraf", "agent_version": "1.2", "host": "web-1"})"},
      {host, AgentKind::Vector, std::nullopt,
       R"({"agent_kind": "vector", "agent_version": null, "host": "web-1"})"},
      {host, AgentKind::Alloy, std::nullopt,
       R"({"agent_kind": "alloy", "agent_version": null, "host": "web-1"})"},
      {host, std::nullopt, std::nullopt, "host h has several agent kinds; give --kind", true},
      // A kind the program does not know is still the host's only kind.
      {R"({"agents": [{"id": "c5", "kind": "custom"}, {"kind": 1}]})", std::nullopt, std::nullopt,
       R"({"agent_id": "c5"})"},
      // The one agent's id is copied into the body only when it can name the agent.
      {R"({"agents": [{"id": 5, "kind": "custom"}, {"kind": 1}]})", std::nullopt, std::nullopt,
       "no id in the answer to GET /api/v1/hosts/h", false, true},
      {R"({"agents": [{"kind": "vector"}]})", AgentKind::Vector, std::nullopt,
       "no id in the answer to GET /api/v1/hosts/h", false, true},
      {R"({"agents": [{"id": "", "kind": "vector"}]})", std::nullopt, std::nullopt,
       "no id in the answer to GET /api/v1/hosts/h", false, true},
      // Without the one-agent form no agent id is read.
      {R"({"name": "x", "agents": [{"kind": "vector"}]})", AgentKind::Vector, "0.40",
       R"({"agent_kind": "vector", "agent_version": "0.40", "host": "x"})"},
      {R"({"name": "x", "agents": [{"id": 5, "kind": "vector"}, {"id": 6, "kind": "vector"}]})",
       std::nullopt, std::nullopt,
       R"({"agent_kind": "vector", "agent_version": null, "host": "x"})"},
      {R"({"agents": [{"id": 5}]})", std::nullopt, std::nullopt,
       "host h has no agents; give --kind", true},
      {R"({"agents": {"id": 5, "kind": "vector"}})", std::nullopt, std::nullopt,
       "host h has no agents; give --kind", true},
      // The host-and-kind form names the host by the answer's name, read as an id is.
      {R"({"agents": []})", AgentKind::Vector, std::nullopt,
       "no name in the answer to GET /api/v1/hosts/h", false, true},
      {R"({"name": null, "agents": []})", AgentKind::Vector, "1.2",
       "no name in the answer to GET /api/v1/hosts/h", false, true},
      {R"({"name": 7, "agents": [{"id": "t1", "kind": "telegraf"}]})", AgentKind::Telegraf, "1.2",
       "no name in the answer to GET /api/v1/hosts/h", false, true},
      {R"({"name": "", "agents": [{"id": "v1", "kind": "vector"},
                                  {"id": "v2", "kind": "vector"}]})",
       std::nullopt, std::nullopt, "no name in the answer to GET /api/v1/hosts/h", false, true},
  };
  // Each case gets a fresh transport with a single queued answer, so a second request would find
  // nothing to answer it.
  for (const auto& c : cases) {
    CapturedContext captured;
    auto transport = std::make_shared<FakeTransport>();
    captured.ctx.transport = transport;
    transport->answer(200, c.host);
    auto target = pick_agent(captured.ctx, "h", c.kind, c.version);
    // Whatever the outcome, exactly one GET is made, to the host path.
    ASSERT_EQ(transport->requests.size(), 1u);
    EXPECT_EQ(transport->requests[0].path, "/api/v1/hosts/h");
    // Usage errors map to exit code 2 and the other failures to 1.
    if (c.usage || c.failed) {
      ASSERT_FALSE(target) << c.target;
      EXPECT_EQ(target.error().full_text(), c.target);
      EXPECT_EQ(exit_code(target.error()), c.usage ? 2 : 1);
    } else {
      ASSERT_TRUE(target) << target.error().full_text();
      EXPECT_EQ(*target, json::parse(c.target)) << c.target;
    }
  }
}

// Both commands reach the host-and-kind form through a version or several agents of the kind;
// a host answer whose name cannot name the host ends either before the preview is asked for.
TEST(PickAgent, RenderAndExplainSendNothingForAHostWithoutAUsableName) {
  // The name member is left out, null, a number or empty in turn. Each string is spliced in front
  // of the agents member to make the JSON.
  const std::vector<std::string> names = {"", R"("name": null,)", R"("name": 7,)",
                                          R"("name": "",)"};
  // Two vector agents and no other kind, so even without --kind or a version the answer leads to
  // the host-and-kind form, which needs the name.
  const std::string agents =
      R"("agents": [{"id": "v1", "kind": "vector"}, {"id": "v2", "kind": "vector"}]})";
  for (const auto& name : names) {
    for (const bool explain : {false, true}) {
      ov::testing::Invocation run(explain ? "explain" : "render");
      run.c.ctx.cwd = std::filesystem::temp_directory_path();
      run.transport->answer(200, "{" + name + agents);
      // Render reaches the host-and-kind form through its version "1.2". Explain has no version,
      // so it gets there through the two vector agents.
      cli::Commands command = cli::RenderArgs{"h1", std::nullopt, "1.2", true};
      if (explain) command = cli::ExplainArgs{"h1", "inputs.cpu", std::nullopt, true};
      // Both commands exit with code 1 and print the error with an "error: " prefix.
      EXPECT_EQ(run.execute(std::move(command)), 1) << name;
      EXPECT_EQ(run.c.err, "error: no name in the answer to GET /api/v1/hosts/h1\n") << name;
      // Only the host request was sent, so no preview request follows a host answer without a
      // usable name.
      EXPECT_EQ(run.paths(), std::vector<std::string>{"/api/v1/hosts/h1"}) << name;
    }
  }
}

}  // namespace
}  // namespace ov::preview
