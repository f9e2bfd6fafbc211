// The `agent` handler in process: the resolved agent's path, the tap's polls and waits with the
// recording sleeper, and the bodies and file names the subcommands build.

#include "ov/commands/cmds/fleet/agent.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cmds/invocation.hpp"
#include "ov/commands/cmds/fleet/hosts.hpp"
#include "ov/commands/host_agent.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;

// Runs one `agent` subcommand through the dispatcher on a host whose one agent is `agent`.
struct AgentRun : ov::testing::Invocation {
  // The default agent has id a1 and kind vector. The constructor queues the host answer first, so
  // each run begins with GET of web1, and the answers queued later serve the subcommand's own
  // requests in order.
  explicit AgentRun(const std::string& agent = R"({"id":"a1","kind":"vector"})")
      : Invocation("agent") {
    transport->answer(200, R"({"name":"web1","agents":[)" + agent + "]}");
  }
  int execute(cli::AgentCommand command, bool json = false) {
    return Invocation::execute(std::move(command), json);
  }
};

// The reference names only the host, with no kind, so the agent is found through the host's agent
// list.
cli::AgentRef web1() { return cli::AgentRef{"web1", std::nullopt}; }

cli::AgentTap default_tap() {
  cli::AgentTap tap;
  tap.agent = web1();
  return tap;
}

// agent_path percent-encodes the id as one path segment. '/', '?' and '#' are escaped, and ".."
// becomes %2E%2E so the id is never a bare dot segment.
TEST(AgentPath, IdIsOneSegment) {
  EXPECT_EQ(cmds::agent_path("a1"), "/api/v1/agents/a1");
  EXPECT_EQ(cmds::agent_path("../x?y#z"), "/api/v1/agents/..%2Fx%3Fy%23z");
  EXPECT_EQ(cmds::agent_path(".."), "/api/v1/agents/%2E%2E");
}

// Each answer here lacks a usable string id: the id is missing, a number, empty or null. The run
// ends with exit 1 after only the host lookup, and no agent request is sent.
TEST(AgentPath, AnAgentWithoutIdGetsNoRequest) {
  for (const char* agent : {R"({"kind":"telegraf"})", R"({"id":7,"kind":"telegraf"})",
                            R"({"id":"","kind":"telegraf"})", R"({"id":null})"}) {
    AgentRun run(agent);
    EXPECT_EQ(run.execute(cli::AgentForget{web1()}), 1) << agent;
    EXPECT_EQ(run.c.err, "error: no id in the answer to GET /api/v1/hosts/web1\n");
    EXPECT_EQ(run.paths(), std::vector<std::string>{"/api/v1/hosts/web1"});
  }
}

// In this trace, the start answer gives id t/1, sent escaped as t%2F1. The poll after=0 gets
// "running" with next 3, and only that answer is followed by the 1000 ms wait. after=3 gets "done"
// with next 4 and events, and after=4 gets "done" with none, which ends the tap. Plain output
// prints each event's inner event and JSON output prints the outer one, while the empty entry
// prints null in both.
TEST(AgentTap, PollsWithTheCursorAndWaitsOnlyWhileRunning) {
  for (const bool json : {false, true}) {
    AgentRun run;
    run.transport->answer(200, R"({"id":"t/1","state":"queued"})")
        .answer(200, R"({"state":"running","events":[],"next":3})")
        .answer(200, R"({"state":"done","next":4,"events":[{"event":{"event":{"a":1}}},{}]})")
        .answer(200, R"({"state":"done","events":[]})");
    EXPECT_EQ(run.execute(default_tap(), json), 0) << run.c.err;
    EXPECT_EQ(run.c.out, json ? "{\"event\":{\"a\":1}}\nnull\n" : "{\"a\":1}\nnull\n");
    EXPECT_EQ(run.c.err, "");
    EXPECT_EQ(run.paths(), (std::vector<std::string>{"/api/v1/hosts/web1", "/api/v1/agents/a1/taps",
                                                     "/api/v1/agents/a1/taps/t%2F1?after=0",
                                                     "/api/v1/agents/a1/taps/t%2F1?after=3",
                                                     "/api/v1/agents/a1/taps/t%2F1?after=4"}));
    EXPECT_EQ(run.transport->sleeps->waits, std::vector<std::chrono::milliseconds>{1000ms});
    // Keys come out in sorted order, and the absent max_events is sent as null.
    EXPECT_EQ(*run.transport->requests[1].body,
              R"({"inputs":[],"interval_ms":500,"limit":5,"max_events":null,"outputs":[],)"
              R"("seconds":10})");
  }
}

// tap_request copies each option into the body. tap_poll_path joins the base, the id and the
// cursor: an empty id still gets its slash, and a negative cursor passes through unchanged.
TEST(AgentTap, BodyCarriesTheOptions) {
  cli::AgentTap tap = default_tap();
  tap.outputs = {"route.keep", "in*"};
  tap.inputs = {"es"};
  tap.limit = 100;
  tap.interval_ms = 100;
  tap.seconds = 0;
  tap.max_events = 7;
  EXPECT_EQ(fleet::tap_request(tap).dump(),
            R"({"inputs":["es"],"interval_ms":100,"limit":100,"max_events":7,)"
            R"("outputs":["route.keep","in*"],"seconds":0})");
  EXPECT_EQ(fleet::tap_poll_path("/p/taps", "", -2), "/p/taps/?after=-2");
}

// A failed state prints its events before the error, and the run exits 1. With no string error,
// the message becomes "the tap did not run". A missing or non-string state shows as "?".
TEST(AgentTap, FailedStatesEndWithTheirMessageAfterTheEvents) {
  struct Case {
    std::string answer, message;
  };
  const std::vector<Case> cases = {
      {R"({"state":"failed","events":[{"event":{"event":"x"}}]})",
       "tap failed: the tap did not run"},
      {R"({"state":"expired","error":"too long"})", "tap expired: too long"},
      {R"({"error":7})", "tap ?: the tap did not run"},
      {R"({"state":3,"error":"e"})", "tap ?: e"},
  };
  for (const auto& c : cases) {
    AgentRun run;
    run.transport->answer(200, R"({"id":"t1"})").answer(200, c.answer);
    EXPECT_EQ(run.execute(default_tap()), 1) << c.answer;
    EXPECT_EQ(run.c.err, "error: " + c.message + "\n");
    EXPECT_EQ(run.c.out, c.answer.find("events") != std::string::npos ? "\"x\"\n" : "");
  }
}

// A "done" answer whose next repeats the previous next ends the tap with exit 0 after printing its
// events. That makes four requests: the host, the start and two polls. No wait happens, since no
// answer was "running".
TEST(AgentTap, DoneWithEventsButAStuckCursorEnds) {
  AgentRun run;
  run.transport->answer(200, R"({"id":"t1"})")
      .answer(200, R"({"state":"done","next":2,"events":[{"event":{"event":1}}]})")
      .answer(200, R"({"state":"done","next":2,"events":[{"event":{"event":2}}]})");
  EXPECT_EQ(run.execute(default_tap()), 0);
  EXPECT_EQ(run.c.out, "1\n2\n");
  EXPECT_EQ(run.transport->requests.size(), 4u);
  EXPECT_TRUE(run.transport->sleeps->waits.empty());
}

// A cursor counts as repeated if any earlier poll asked with it, not only the last one. In case
// three the polls ask after=0, 2 and 7, then receive 2 again, giving 3 polls. Waits follow only
// "running" answers that come before the repeat, which is why case two has 1 wait and case one has
// none.
TEST(AgentTap, ACursorTurnedBackEndsTheTapAfterItsEvents) {
  struct Case {
    std::vector<std::string> answers;  // after the start answer
    std::string cursor;                // the cursor sent a second time
    std::size_t polls;
    std::size_t waits;
  };
  const auto done = [](int next) {
    return fmt::format(R"({{"state":"done","next":{},"events":[{{"event":{{"event":{}}}}}]}})",
                       next, next);
  };
  const auto running = [](int next) {
    return fmt::format(R"({{"state":"running","next":{},"events":[{{"event":{{"event":{}}}}}]}})",
                       next, next);
  };
  const std::vector<Case> cases = {
      {{done(5), done(0), done(5), done(0)}, "0", 2, 0},
      {{running(5), running(0), running(5), running(0)}, "0", 2, 1},
      // Not only the cursor of the last poll: any asked with before.
      {{done(2), running(7), done(2), done(9)}, "2", 3, 1},
  };
  for (const auto& c : cases) {
    AgentRun run;
    run.transport->answer(200, R"({"id":"t1"})");
    for (const auto& answer : c.answers) run.transport->answer(200, answer);
    EXPECT_EQ(run.execute(default_tap()), 1) << c.answers[0];
    EXPECT_EQ(run.c.err, "error: polling /api/v1/agents/a1/taps/t1: the server sent the cursor \"" +
                             c.cursor + "\" a second time\n");
    EXPECT_EQ(run.transport->requests.size(), 2 + c.polls);
    EXPECT_EQ(run.transport->sleeps->waits.size(), c.waits);
    // The events of every answer read are printed, the last one's too.
    std::string lines;
    for (std::size_t i = 0; i < c.polls; ++i)
      lines += nlohmann::json::parse(c.answers[i])["next"].dump() + "\n";
    EXPECT_EQ(run.c.out, lines);
  }
}

// Ctrl-C during the wait after a "running" answer ends with 130 and an empty stderr, with the
// events seen so far already printed. With interrupted() returning true, a refused poll also
// becomes the 130 end.
TEST(AgentTap, CtrlCEndsAWaitOrAPollWith130) {
  AgentRun waiting;
  waiting.transport->answer(200, R"({"id":"t1"})")
      .answer(200, R"({"state":"running","next":1,"events":[{"event":{"event":"seen"}}]})");
  waiting.transport->sleeps->interrupt_next = true;
  EXPECT_EQ(waiting.execute(default_tap()), 130);
  EXPECT_EQ(waiting.c.out, "\"seen\"\n");
  EXPECT_EQ(waiting.c.err, "");

  // A poll abandoned under way fails in the transport; the interrupt makes it the tap's end.
  struct CtrlC : testing::RecordingSleeper {
    bool interrupted() override { return true; }
  };
  AgentRun polling;
  polling.transport->set_sleeper(std::make_shared<CtrlC>());
  polling.transport->answer(200, R"({"id":"t1"})").refuse("aborted");
  EXPECT_EQ(polling.execute(default_tap()), 130);
  EXPECT_EQ(polling.c.err, "");

  // Without Ctrl-C the same failure is the command's error.
  AgentRun failing;
  // The error reported is the last of the three queued refusals.
  failing.transport->answer(200, R"({"id":"t1"})").refuse("a").refuse("b").refuse("c");
  EXPECT_EQ(failing.execute(default_tap()), 1);
  EXPECT_EQ(failing.c.err, "error: c\n");
}

// action_body upper-cases the action name, so ß becomes SS. It splits each data word at its first
// '=': a later word with the same key overwrites the earlier one, and the value keeps any further
// '='. A word with an empty key is an error that quotes the word. diagnostics_request_body(true)
// adds CPU to additional_metrics.
TEST(AgentBodies, ActionAndDiagnostics) {
  cli::AgentAction action{web1(), "settings", {"log_level=info", "log_level=debug", "x=a=b"}};
  EXPECT_EQ(fleet::action_body(action)->dump(),
            R"({"data":{"log_level":"debug","x":"a=b"},"type":"SETTINGS"})");
  action.action = "straße";
  action.data = {};
  EXPECT_EQ(fleet::action_body(action)->dump(), R"({"data":{},"type":"STRASSE"})");
  action.data = {"=x"};
  EXPECT_EQ(fleet::action_body(action).error().full_text(), "expected KEY=VALUE, got =x");

  EXPECT_EQ(fleet::diagnostics_request_body(false).dump(),
            R"({"data":{},"type":"REQUEST_DIAGNOSTICS"})");
  EXPECT_EQ(fleet::diagnostics_request_body(true).dump(),
            R"({"data":{"additional_metrics":["CPU"]},"type":"REQUEST_DIAGNOSTICS"})");
}

// bundle_file_name keeps only the last component of file_name, splitting on both '/' and '\'. It
// falls back to a fixed default when that component is empty, '.' or '..', when the name holds a
// NUL, or when the field is missing or not a string.
TEST(AgentBodies, BundleFileNames) {
  const std::vector<std::pair<nlohmann::json, std::string>> cases = {
      {nlohmann::json{{"file_name", "b.zip"}}, "b.zip"},
      {nlohmann::json{{"file_name", "../../x"}}, "x"},
      {nlohmann::json{{"file_name", "/etc/passwd"}}, "passwd"},
      {nlohmann::json{{"file_name", "..\\..\\y"}}, "y"},
      {nlohmann::json{{"file_name", "dir/"}}, "elastic-agent-diagnostics.zip"},
      {nlohmann::json{{"file_name", ".."}}, "elastic-agent-diagnostics.zip"},
      {nlohmann::json{{"file_name", "a/."}}, "elastic-agent-diagnostics.zip"},
      {nlohmann::json{{"file_name", ""}}, "elastic-agent-diagnostics.zip"},
      {nlohmann::json{{"file_name", std::string("a\0b", 3)}}, "elastic-agent-diagnostics.zip"},
      {nlohmann::json{{"file_name", 5}}, "elastic-agent-diagnostics.zip"},
      {nlohmann::json::object(), "elastic-agent-diagnostics.zip"},
  };
  for (const auto& [bundle, name] : cases)
    EXPECT_EQ(fleet::bundle_file_name(bundle), name) << bundle;
}

// config_which ranks served over applied, and applied over the desired default. pipeline_path
// appends which, measure and minutes as the query.
TEST(AgentViews, ConfigWhichAndPipelineQuery) {
  cli::AgentConfig config{web1()};
  EXPECT_EQ(fleet::config_which(config), "desired");
  config.applied = true;
  EXPECT_EQ(fleet::config_which(config), "applied");
  config.served = true;
  EXPECT_EQ(fleet::config_which(config), "served");
  EXPECT_EQ(fleet::pipeline_path("/api/v1/agents/a", cli::AgentPipeline{web1()}),
            "/api/v1/agents/a/pipeline?which=applied&measure=received&minutes=15");
}

// label_edits applies words in order. KEY=VALUE sets a key, splitting at the first '=', and KEY-
// maps to null, with the last word for a key winning. For example, "=e" followed by "-" leaves ""
// as null, "k=" gives an empty string, and "q-=1" keeps the key "q-".
TEST(HostLabels, EditsInOrderLastWins) {
  EXPECT_EQ(fleet::label_edits({"env=prod", "team-", "a=1", "a-", "x=y=z", "=e", "-", "k=", "q-=1"})
                ->dump(),
            R"({"":null,"a":null,"env":"prod","k":"","q-":"1","team":null,"x":"y=z"})");
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"env", R"("env")"}, {"", R"("")"}, {"a\tb", R"("a\tb")"}, {"say \"hi\"", R"("say \"hi\"")"}};
  // A word with neither form is a usage error, and the first bad word is the one reported, even
  // though "other" also fails. The word is quoted JSON-style, with tabs and quotes escaped.
  for (const auto& [argument, shown] : bad) {
    const auto edits = fleet::label_edits({"ok=1", argument, "other"});
    ASSERT_FALSE(edits);
    EXPECT_EQ(edits.error().kind(), ErrorKind::usage);
    EXPECT_EQ(edits.error().full_text(), "expected KEY=VALUE or KEY-, got " + shown);
  }
  // host_path escapes a space as %20 and a slash as %2F. matching_files_path writes a space as '+'
  // in its query. hosts_list_path escapes '=' in the selector.
  EXPECT_EQ(*fleet::host_path("web 1/a"), "/api/v1/hosts/web%201%2Fa");
  EXPECT_EQ(fleet::matching_files_path("web 1"),
            "/api/v1/spec/revisions/latest/files?matches_host=web+1");
  EXPECT_EQ(fleet::hosts_list_path(cli::HostsArgs{"a=b", "pod", "-name"}),
            "/api/v1/hosts?selector=a%3Db&kind=pod&sort=-name");
}

}  // namespace
}  // namespace ov
