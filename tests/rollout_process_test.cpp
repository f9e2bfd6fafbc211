// The rollout, releases and pin commands run as a child process against the fake platform,
// checked by their requests, output and exit codes.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform_process.hpp"

namespace {

using nlohmann::json;
using ov::test::ProcessResult;
using ov::testing::json_answer;

// The fixture adds calls(), which empties the recorded requests on each use, so every expectation
// below lists, in order, only the requests of the runs since the previous check.
class RolloutProcessTest : public ov::testing::PlatformProcessTest {
 protected:
  // "METHOD target body" of every request since the last call.
  std::vector<std::string> calls() { return ov::testing::request_lines(take_requests(), true); }
};

using Calls = std::vector<std::string>;

// One full rollout answer shared by list and show: list wraps it in an items array, and show gets
// it alone; its stages, revisions and change sets feed the table columns checked below.
const char* rollout_7 = R"({"number": 7, "agent_kind": "telegraf", "state": "in_progress",
  "from_revision": 4, "to_revision": 5, "change_sets": [12, 13], "policy": "default",
  "created_at": "2026-01-02T03:04:05.678Z", "created_by": "ana", "current_stage": 0,
  "stages": [{"idx": 0, "name": "canary", "state": "baking", "agents_applied": 2,
              "agents_total": 4, "bake_time": "10m",
              "guardrails": [{"name": "errors", "value": 0.5, "threshold": 1, "ok": true}]}]})";

TEST_F(RolloutProcessTest, ListAndShow) {
  platform_.on(
      "GET", "/api/v1/rollouts",
      json_answer(std::string(R"({"items": [)") + rollout_7 + R"(], "next_cursor": null})"));
  // The flag value "in progress" is form-encoded with "+" for the blank, and limit=1000 is
  // appended whether or not a filter is given.
  ProcessResult r = run({"rollout", "list", "--state", "in progress"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The number 7 is printed as "RO-7", revisions 4 and 5 as "r4 → r5", STAGE is the name of
  // stages[current_stage] (index 0, "canary"), and the milliseconds of created_at are dropped.
  EXPECT_EQ(r.out,
            "ROLLOUT  AGENT KIND  STATE        REVISIONS  STAGE   CREATED\n"
            "RO-7     telegraf    in_progress  r4 → r5    canary  2026-01-02T03:04:05Z\n");
  EXPECT_EQ(calls(), (Calls{"GET /api/v1/rollouts?state=in+progress&limit=1000"}));
  // In JSON mode the answer is printed as received, so next_cursor stays null; without --state,
  // only the limit is sent.
  r = run({"rollout", "list", "-o", "json"});
  EXPECT_EQ(json::parse(r.out)["next_cursor"], nullptr);
  EXPECT_EQ(calls(), (Calls{"GET /api/v1/rollouts?limit=1000"}));

  // The fake platform matches on the decoded path "RO 7", while the recorded request line keeps
  // the encoded form "RO%207".
  platform_.on("GET", "/api/v1/rollouts/RO 7", json_answer(rollout_7));
  r = run({"rollout", "show", "RO 7"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Change sets 12 and 13 print as "CS-12, CS-13"; the guardrail prints as name, value with two
  // decimals (0.5 → 0.50), "/", the threshold as given (1), then "ok" when ok is true.
  EXPECT_EQ(r.out,
            "rollout:     RO-7 telegraf\n"
            "state:       in_progress\n"
            "revisions:   r4 → r5\n"
            "change sets: CS-12, CS-13\n"
            "policy:      default\n"
            "created:     2026-01-02T03:04:05Z by ana\n"
            "\n"
            "#  STAGE   STATE   APPLIED  BAKE  GUARDRAILS\n"
            "0  canary  baking  2/4      10m   errors 0.50/1 ok\n");
  // A reference is one path segment whatever it holds; ".." reaches no other resource.
  for (const std::string ro : {"a/b", "..", "RO+1"}) (void)run({"rollout", "show", ro});
  // The four references are sent in loop order, each encoded as one segment: the blank, "/", both
  // dots and "+" are all percent-encoded; the runs with no route still send their request.
  EXPECT_EQ(calls(), (Calls{"GET /api/v1/rollouts/RO%207", "GET /api/v1/rollouts/a%2Fb",
                            "GET /api/v1/rollouts/%2E%2E", "GET /api/v1/rollouts/RO%2B1"}));
}

TEST_F(RolloutProcessTest, StartWithAndWithoutATargetRevision) {
  // One answer serves every POST in this test, so the printed line comes from the answer's fields,
  // not from the arguments.
  platform_.on("POST", "/api/v1/rollouts",
               json_answer(R"({"number": 9, "agent_kind": "telegraf", "from_revision": 4,
                               "to_revision": 12})"));
  ProcessResult r = run({"rollout", "start", "telegraf", "--to", "12"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // RO-9, telegraf, r4 and r12 are all read from the answer; the agent kind given on the command
  // line is not what is printed.
  EXPECT_EQ(r.out, "started RO-9 (telegraf) r4 → r12\n");
  // Without --policy the body still holds the key, with null.
  EXPECT_EQ(
      calls(),
      (Calls{R"(POST /api/v1/rollouts {"agent_kind":"telegraf","policy":null,"to_revision":12})"}));

  // The "=" form carries a negative revision, sent as -3; below, "+5" is sent as the number 5 with
  // its sign dropped.
  r = run({"rollout", "start", "vector", "--to=-3", "--policy", "slow"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = run({"rollout", "start", "vector", "--to", "+5"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(
      calls(),
      (Calls{R"(POST /api/v1/rollouts {"agent_kind":"vector","policy":"slow","to_revision":-3})",
             R"(POST /api/v1/rollouts {"agent_kind":"vector","policy":null,"to_revision":5})"}));

  // With no --to, the latest revision is fetched first and its integer, 31, becomes to_revision in
  // the POST that follows.
  platform_.on("GET", "/api/v1/spec/revisions/latest", json_answer(R"({"revision": 31})"));
  r = run({"rollout", "start", "orvelle-agent"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(
      calls(),
      (Calls{
          "GET /api/v1/spec/revisions/latest",
          R"(POST /api/v1/rollouts {"agent_kind":"orvelle-agent","policy":null,"to_revision":31})"}));

  // No integer revision: nothing is started.
  platform_.on("GET", "/api/v1/spec/revisions/latest", json_answer(R"({"revision": "31"})"));
  // A revision that is a JSON string, not an integer, stops the command with exit 1 before any
  // POST; the error quotes the answer in compact JSON.
  r = run({"rollout", "start", "alloy"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: no revision in {\"revision\":\"31\"}\n");
  EXPECT_EQ(calls(), (Calls{"GET /api/v1/spec/revisions/latest"}));

  // "r12" is not an integer, so the run ends with exit 2 and sends no request at all.
  r = run({"rollout", "start", "telegraf", "--to", "r12"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(calls().empty());
}

TEST_F(RolloutProcessTest, StateChangesAndReleases) {
  // Each action posts to its own path under the rollout; the fake answers with a state made by
  // appending "d" to the action, and the output echoes that state after "RO-7: ".
  const std::vector<std::string> actions = {"pause", "resume",  "advance",
                                            "abort", "approve", "start-stage"};
  for (const auto& action : actions)
    platform_.on("POST", "/api/v1/rollouts/RO 7/" + action,
                 json_answer(R"({"number": 7, "state": ")" + action + "d\"}"));
  for (const auto& action : actions) {
    ProcessResult r = run({"rollout", action, "RO 7"});
    ASSERT_EQ(r.exit_code, 0) << action << r.err;
    EXPECT_EQ(r.out, "RO-7: " + action + "d\n");
    // Without --reason, the body is {"reason":null}.
    EXPECT_EQ(calls(), (Calls{"POST /api/v1/rollouts/RO%207/" + action + R"( {"reason":null})"}));
  }
  // The double quotes inside the reason arrive escaped in the JSON body.
  ProcessResult r = run({"rollout", "pause", "RO 7", "--reason", "a \"hold\""});
  EXPECT_EQ(calls(), (Calls{R"(POST /api/v1/rollouts/RO%207/pause {"reason":"a \"hold\""})"}));
  // A 409 answer ends the run with exit 3 and prints nothing on stdout.
  platform_.on("POST", "/api/v1/rollouts/RO-8/abort", json_answer(R"({"code": "x"})", 409));
  r = run({"rollout", "abort", "RO-8"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "");

  // A set_at with a +01:00 offset is printed in UTC: 03:04:05+01:00 becomes 02:04:05Z.
  platform_.on("GET", "/api/v1/releases", json_answer(R"({"items": [
    {"agent_kind": "vector", "revision": 12, "rollout_id": "r-1", "set_at": "2026-01-02T03:04:05+01:00"}]})"));
  r = run({"releases"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "AGENT KIND  REVISION  ROLLOUT  SET\n"
            "vector      12        r-1      2026-01-02T02:04:05Z\n");
  // An empty items list still prints the header line.
  platform_.on("GET", "/api/v1/releases", json_answer(R"({"items": []})"));
  r = run({"releases"});
  EXPECT_EQ(r.out, "AGENT KIND  REVISION  ROLLOUT  SET\n");
}

TEST_F(RolloutProcessTest, WaitEndsOnTheEndStates) {
  // Completed at once: one line, the block, exit 0.
  platform_.on("GET", "/api/v1/rollouts/RO-7",
               json_answer(R"({"number": 7, "agent_kind": "vector", "state": "completed"})"));
  // The first answer is already completed, so there is one poll: the final state line goes to
  // stderr and the show block goes to stdout.
  ProcessResult r = run({"rollout", "wait", "RO-7"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "RO-7 completed\n");
  EXPECT_TRUE(r.out.starts_with("rollout:     RO-7 vector\nstate:       completed\n")) << r.out;
  EXPECT_EQ(calls().size(), 1u);

  // Halted on the second poll (after one poll interval); JSON mode keeps the progress lines.
  platform_.queue("GET", "/api/v1/rollouts/RO-8",
                  {json_answer(R"({"number": 8, "state": "in_progress", "current_stage": 0,
                                   "stages": [{"name": "canary", "state": "baking",
                                               "agents_applied": 1, "agents_total": 3}]})"),
                   json_answer(R"({"number": 8, "state": "halted", "halt_reason": "errors"})")});
  r = run({"rollout", "wait", "RO-8", "-o", "json"});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(r.err, "RO-8 in_progress: stage canary baking 1/3\nRO-8 halted\n");
  // In JSON mode stdout holds the last answer, including its halt_reason, while the progress lines
  // still go to stderr.
  EXPECT_EQ(json::parse(r.out)["halt_reason"], "errors");
  EXPECT_EQ(calls().size(), 2u);

  // A 404 while waiting gives exit 1 and no output on stdout.
  platform_.on("GET", "/api/v1/rollouts/RO-9", json_answer(R"({"code": "not_found"})", 404));
  r = run({"rollout", "wait", "RO-9"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
}

TEST_F(RolloutProcessTest, PinListAndDelete) {
  // p1 targets one agent ("agent ag-1"); p2's kinds are joined with a comma and, with an empty
  // selector, read "(all hosts)"; null or missing times and an empty reason print "-", and
  // active_now prints yes or no.
  platform_.on("GET", "/api/v1/pins", json_answer(R"({"items": [
    {"id": "p1", "revision": 4, "agent_id": "ag-1", "agents": 1, "active_now": true,
     "starts_at": null, "expires_at": "2026-02-01T00:00:00Z", "reason": "hotfix"},
    {"id": "p2", "revision": 5, "agent_kinds": ["vector", "alloy"], "selector": {},
     "agents": 30, "active_now": false, "reason": ""}]})"));
  ProcessResult r = run({"pin", "list"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "ID  REVISION  TARGET                    AGENTS  ACTIVE  FROM  UNTIL                 REASON\n"
      "p1  r4        agent ag-1                1       yes     -     2026-02-01T00:00:00Z  hotfix\n"
      "p2  r5        vector,alloy (all hosts)  30      no      -     -                     -\n");
  EXPECT_EQ(calls(), (Calls{"GET /api/v1/pins"}));
  // An answer with no items prints only the header, with each column at its header's width; the
  // calls() at the end discards this request.
  platform_.on("GET", "/api/v1/pins", json_answer("{}"));
  r = run({"pin", "list"});
  EXPECT_EQ(r.out, "ID  REVISION  TARGET  AGENTS  ACTIVE  FROM  UNTIL  REASON\n");
  calls();

  // The printed line uses the argument, not the answer, whose body is not shown.
  platform_.on("DELETE", "/api/v1/pins/a b", json_answer(R"({"whatever": 1})"));
  r = run({"pin", "delete", "a b"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "deleted pin a b\n");
  // -o may come before the subcommand; in JSON mode the output is a pretty-printed object naming
  // the deleted id.
  r = run({"-o", "json", "pin", "delete", "a b"});
  EXPECT_EQ(r.out, "{\n  \"deleted\": \"a b\"\n}\n");
  EXPECT_EQ(calls(), (Calls{"DELETE /api/v1/pins/a%20b", "DELETE /api/v1/pins/a%20b"}));
}

TEST_F(RolloutProcessTest, PinCreateChecksItsArgumentsBeforeSending) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Each case adds to otherwise valid arguments, so the error comes from its own flags; the second
  // case shows that a missing --kind is reported before the selector text is parsed.
  const std::vector<Case> cases = {
      {{}, "error: give --selector with --kind, or --agent HOST\n"},
      {{"--selector", "not valid ("}, "error: a selector pin needs --kind\n"},
      {{"--agent", "h1", "--kind", "vector", "--kind", "vector"},
       "error: an agent pin takes one --kind\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"pin", "create", "--revision", "4", "--reason", "r"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult r = run(args);
    EXPECT_EQ(r.exit_code, 2) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  // An invalid selector is a usage error too, as everywhere else.
  ProcessResult r = run({"pin", "create", "--revision", "4", "--reason", "r", "--selector",
                         "a in (", "--kind", "vector"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.err.starts_with("error: invalid selector: ")) << r.err;
  // Both --selector and --agent together, or a revision like "r4", are usage errors too (exit 2).
  for (const auto& bad : std::vector<std::vector<std::string>>{
           {"--selector", "a=b", "--agent", "h1"}, {"--revision", "r4"}}) {
    std::vector<std::string> args = {"pin", "create", "--revision", "4", "--reason", "r"};
    args.insert(args.end(), bad.begin(), bad.end());
    EXPECT_EQ(run(args).exit_code, 2) << bad[0];
  }
  // No run in this test reached the platform.
  EXPECT_TRUE(calls().empty());
}

TEST_F(RolloutProcessTest, PinCreateSendsTheBodyOfItsTarget) {
  platform_.on("POST", "/api/v1/pins", json_answer(R"({"id": "p9", "revision": -2, "agents": 3})"));
  // "env=prod" becomes matchLabels; the kinds keep their order and their duplicate; --from is sent
  // unchanged as starts_at; a missing --until is sent as null; the empty reason is kept as "".
  ProcessResult r =
      run({"pin", "create", "--revision=-2", "--reason", "", "--selector", "env=prod", "--kind",
           "vector", "--kind", "telegraf", "--kind", "vector", "--from", "tomorrow"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The output is taken from the answer's id, revision and agents: "pin p9 to r-2: 3 agent(s)".
  EXPECT_EQ(r.out, "pin p9 to r-2: 3 agent(s)\n");
  auto c = calls();
  ASSERT_EQ(c.size(), 1u);
  // The body is compared as parsed JSON, from its first "{", so key order and spacing do not
  // matter.
  EXPECT_EQ(json::parse(c[0].substr(c[0].find('{'))), json::parse(R"({
    "agent_kinds": ["vector", "telegraf", "vector"], "expires_at": null, "reason": "",
    "revision": -2, "selector": {"matchLabels": {"env": "prod"}}, "starts_at": "tomorrow"})"));

  // For an agent pin, the host is read first and the agent whose kind matches --kind is chosen;
  // its text id "al 1" becomes agent_id, with no kinds or selector in the body, and "+6" is sent
  // as 6.
  platform_.on(
      "GET", "/api/v1/hosts/web 1",
      json_answer(
          R"({"agents": [{"id": 17, "kind": "vector"}, {"id": "al 1", "kind": "alloy"}]})"));
  r = run({"pin", "create", "--revision", "+6", "--reason", "x", "--agent", "web 1", "--kind",
           "alloy", "--until", "2026-03-01T00:00:00Z"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  c = calls();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], "GET /api/v1/hosts/web%201");
  EXPECT_EQ(json::parse(c[1].substr(c[1].find('{'))), json::parse(R"({
    "agent_id": "al 1", "expires_at": "2026-03-01T00:00:00Z", "reason": "x", "revision": 6,
    "starts_at": null})"));

  // An agent without a text id cannot be pinned: the host is read, nothing is posted.
  r = run({"pin", "create", "--revision", "6", "--reason", "x", "--agent", "web 1", "--kind",
           "vector"});
  // The vector agent's id is the number 17, not a text, so the run fails with exit 1 after the
  // GET.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: no id in the answer to GET /api/v1/hosts/web%201\n");
  EXPECT_EQ(calls(), (Calls{"GET /api/v1/hosts/web%201"}));

  // Several agents and no kind: the host is read, nothing is posted.
  r = run({"pin", "create", "--revision", "6", "--reason", "x", "--agent", "web 1"});
  // The host has two agents, so without --kind the run fails with exit 2, after the host was read.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: host web 1 has several agents; give --kind\n");
  EXPECT_EQ(calls(), (Calls{"GET /api/v1/hosts/web%201"}));
}

}  // namespace
