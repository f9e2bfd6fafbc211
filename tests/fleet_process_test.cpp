// The fleet commands run as the built program against the fake platform over HTTPS: hosts,
// host, placements and the one-agent subcommands of agent, with the requests they send (method,
// raw target, body), what they print in both output modes, and their exit codes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "ov/core/file_io.hpp"
#include "ov/core/quote.hpp"
#include "platform_process.hpp"
#include "scratch_files.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessOptions;
using ov::test::ProcessResult;
using ov::testing::json_answer;
using ov::testing::RecordedRequest;

// Fixture for the fleet commands, with helpers to run a command in both output modes, to register
// a host's record, and to skip the host lookup that each agent subcommand sends first.
class FleetProcess : public ov::testing::PlatformProcessTest {
 protected:
  // Runs in table mode, then in JSON mode, and gives both results.
  std::pair<ProcessResult, ProcessResult> run_both(std::vector<std::string> args) const {
    // The table run goes first and the JSON run second, and both reach the same platform, so every
    // test that uses run_both sees two requests per platform call, table ones before JSON ones.
    ProcessResult table = run(args);
    args.insert(args.begin(), {"--output", "json"});
    return {std::move(table), run(std::move(args))};
  }

  // The host's record with these agents (a JSON array text).
  void host_has(const std::string& host, const std::string& agents) {
    // The host name and the agents text are spliced into the JSON without escaping, so both must
    // already be valid JSON pieces.
    platform_.on("GET", "/api/v1/hosts/" + host,
                 json_answer(R"({"name":")" + host + R"(","agents":)" + agents + "}"));
  }

  // The requests after the host lookup of an agent subcommand.
  std::vector<RecordedRequest> after_lookup() const {
    // requests() leaves the record in place; the first entry is dropped as the host lookup. An
    // empty record fails the EXPECT and returns an empty list instead of erasing from it.
    auto all = platform_.requests();
    EXPECT_FALSE(all.empty());
    if (!all.empty()) all.erase(all.begin());
    return all;
  }
};

// A file that cannot be read gives "(unreadable)", so the comparison fails with readable text
// instead of throwing.
std::string read_file(const fs::path& p) { return ov::lib::read_file(p).value_or("(unreadable)"); }

// --- hosts, host, placements ---

TEST_F(FleetProcess, HostsGathersPagesWithTheQueryAsTyped) {
  // Three answers, handed out in order, to successive GETs. The cursors are "c 2" and "c3", and
  // the last page has no next_cursor, which ends the paging.
  platform_.queue(
      "GET", "/api/v1/hosts",
      {json_answer(R"({"items":[{"name":"web-1","kind":"server","owner":"ops",
          "last_seen_at":"2026-03-01T10:20:30.123456+02:00","labels":{"env":"prod","tier":"web"}}],
          "next_cursor":"c 2"})"),
       json_answer(R"({"items":[{"name":"db-1","kind":"server"}],"next_cursor":"c3"})"),
       json_answer(R"({"items":[{"name":"pod-7","kind":"pod","labels":{}}],"total":3})")});
  // The selector holds blanks, parentheses, a comma and a bang, to check how each is encoded in
  // the query.
  ProcessResult r =
      run({"hosts", "--selector", "env in (prod),!legacy", "--kind", "server", "--sort", "-name"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Rows keep the order of the pages and are not sorted again by -name, since the sort is sent to
  // the platform. last_seen 10:20:30.123456+02:00 is shown in UTC without its fraction, as
  // 08:20:30Z; missing fields and empty labels show "-"; labels are joined as key=value with
  // commas.
  EXPECT_EQ(r.out,
            "NAME   KIND    OWNER  LAST SEEN             LABELS\n"
            "web-1  server  ops    2026-03-01T08:20:30Z  env=prod,tier=web\n"
            "db-1   server  -      -                     -\n"
            "pod-7  pod     -      -                     -\n");
  const auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 3u);
  // In the query a blank becomes +, ( becomes %28, ) becomes %29, the comma %2C and the bang %21,
  // and limit=1000 is always added.
  const std::string query =
      "/api/v1/hosts?selector=env+in+%28prod%29%2C%21legacy&kind=server"
      "&sort=-name&limit=1000";
  EXPECT_EQ(requests[0].target, query);
  // The cursor "c 2" is sent as c%202, with %20 where the selector got +.
  EXPECT_EQ(requests[1].target, query + "&cursor=c%202");
  EXPECT_EQ(requests[2].target, query + "&cursor=c3");
  // The bearer token is the one the fixture gives every run.
  EXPECT_EQ(requests[0].header("authorization"), "Bearer ovt_process_test");

  platform_.queue("GET", "/api/v1/hosts",
                  {json_answer(R"({"items":[{"name":"a"}],"next_cursor":"n"})"),
                   json_answer(R"({"items":[{"name":"b"}],"total":2})")});
  ProcessResult json = run({"-o", "json", "hosts"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  auto printed = nlohmann::json::parse(json.out);
  // The JSON output merges the items of both pages and sets next_cursor to null, with total taken
  // from the last page.
  EXPECT_EQ(printed, nlohmann::json::parse(
                         R"({"items":[{"name":"a"},{"name":"b"}],"next_cursor":null,"total":2})"));
  // Requests 0 to 2 belong to the first run, so index 3 is this run's first page. Without filters
  // only limit is sent.
  EXPECT_EQ(platform_.requests()[3].target, "/api/v1/hosts?limit=1000");

  platform_.clear_requests();
  // A selector with an unclosed parenthesis is a usage error with exit 2, found before any request
  // is sent.
  ProcessResult bad = run({"hosts", "--selector", "tier in (web"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_TRUE(bad.err.starts_with("error: invalid selector: ")) << bad.err;
  EXPECT_TRUE(platform_.requests().empty());
}

TEST_F(FleetProcess, HostShowAsksForTheHostThenItsFiles) {
  platform_.on("GET", "/api/v1/hosts/web 1",
               json_answer(R"({"name":"web 1","kind":"server","availability":"always_on",
                 "last_seen_at":"2026-03-01T10:20:30Z",
                 "label_sources":[{"key":"env","value":"prod","source":"manual","effective":true}],
                 "agents":[{"id":"a1","host_name":"web 1","kind":"vector","version":"0.40",
                   "health":"ok","sync":"synced","desired":{"revision":4},"applied":{"revision":4}}]})"));
  platform_.on("GET", "/api/v1/spec/revisions/latest/files",
               json_answer(R"({"items":[{"path":"layers/web.toml","kind":"Layer",
                 "agent_kind":"vector","precedence":400}]})"));
  // Each mode asks first for the host and then for the files matching it.
  auto [table, json] = run_both({"host", "show", "web 1"});
  EXPECT_EQ(table.exit_code, 0) << table.err;
  // The revisions show as r4, effective true shows as yes, and a missing owner shows "-". The
  // files section lists the matching spec objects with their precedence.
  EXPECT_EQ(table.out,
            "name:         web 1\n"
            "kind:         server\n"
            "availability: always_on\n"
            "owner:        -\n"
            "last seen:    2026-03-01T10:20:30Z\n"
            "\nlabels:\n"
            "  KEY  VALUE  SOURCE  EFFECTIVE\n"
            "  env  prod   manual  yes\n"
            "\nagents:\n"
            "  HOST   KIND    VERSION  HEALTH  SYNC    DESIRED  APPLIED  FLAGS\n"
            "  web 1  vector  0.40     ok      synced  r4       r4       -\n"
            "\nmatching spec objects:\n"
            "  PATH             KIND   AGENT KIND  PRECEDENCE\n"
            "  layers/web.toml  Layer  vector      400\n");
  EXPECT_EQ(json.exit_code, 0) << json.err;
  // The JSON output's keys come out in sorted order, files before host, and the object holds just
  // these two.
  EXPECT_TRUE(json.out.starts_with("{\n  \"files\": {\n    \"items\": [")) << json.out;
  const auto printed = nlohmann::json::parse(json.out);
  EXPECT_EQ(printed["host"]["name"], "web 1");
  EXPECT_EQ(printed.size(), 2u);

  const auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].target, "/api/v1/hosts/web%201");
  // The host goes into the path as web%201 and into the query as web+1.
  EXPECT_EQ(requests[1].target, "/api/v1/spec/revisions/latest/files?matches_host=web+1");

  // An unknown host ends with the API's error; the files are never asked for.
  platform_.clear_requests();
  // The host route is not registered, so the lookup fails with exit 1 and is the only request.
  ProcessResult unknown = run({"host", "show", "nowhere"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(platform_.requests().size(), 1u);
}

TEST_F(FleetProcess, HostLabelSendsTheEditsOrRefusesBeforeAnyRequest) {
  platform_.on("PATCH", "/api/v1/hosts/web1",
               json_answer(R"({"name":"web1","labels":{"x":"y=z","env":"prod"}})"));
  // The edits apply in order: a=1 is then overridden by a-, which sends null, and x=y=z is split
  // at the first '=', which gives the value y=z. The table prints the labels from the answer.
  auto [table, json] = run_both({"host", "label", "web1", "a=1", "a-", "x=y=z"});
  EXPECT_EQ(table.exit_code, 0) << table.err;
  EXPECT_EQ(table.out, "web1: env=prod,x=y=z\n");
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["labels"]["x"], "y=z");
  const auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PATCH");
  EXPECT_EQ(requests[0].target, "/api/v1/hosts/web1");
  // Only the final edit of each key is sent, under manual_labels.
  EXPECT_EQ(requests[0].body, R"({"manual_labels":{"a":null,"x":"y=z"}})");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  // The label PATCH carries no idempotency key, while the owner POST below does.
  EXPECT_FALSE(requests[0].header("idempotency-key").has_value());

  platform_.clear_requests();
  // A malformed argument anywhere refuses the whole command, including ok=1 before it, and the
  // error quotes it with its inner quotes escaped.
  ProcessResult bad = run({"host", "label", "web1", "ok=1", "env \"x\"", "later"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "error: expected KEY=VALUE or KEY-, got \"env \\\"x\\\"\"\n");
  EXPECT_TRUE(platform_.requests().empty());
}

TEST_F(FleetProcess, HostOwnerForgetAndAvailability) {
  platform_.on("POST", "/api/v1/hosts/owner", json_answer(R"({"hosts":["a",3,"b"]})"));
  // --none sends owner as null.
  ProcessResult none = run({"host", "owner", "--selector", "env=prod", "--none"});
  EXPECT_EQ(none.exit_code, 0) << none.err;
  // The table counts and lists only the string entries of hosts, so ["a",3,"b"] gives 2 hosts;
  // JSON mode prints the answer as it came, 3 included.
  EXPECT_EQ(none.out, "owner changed on 2 host(s)\n  a\n  b\n");
  ProcessResult team =
      run({"-o", "json", "host", "owner", "--selector", "env=prod", "--team", "ops"});
  EXPECT_EQ(team.exit_code, 0) << team.err;
  EXPECT_EQ(team.out, "{\n  \"hosts\": [\n    \"a\",\n    3,\n    \"b\"\n  ]\n}\n");
  auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, R"({"owner":null,"selector":"env=prod"})");
  EXPECT_EQ(requests[1].body, R"({"owner":"ops","selector":"env=prod"})");
  // The owner change carries an idempotency key.
  EXPECT_TRUE(requests[0].header("idempotency-key").has_value());

  platform_.clear_requests();
  // The DELETE answer's body is ignored, and the confirmation is built from the host name.
  platform_.on("DELETE", "/api/v1/hosts/web 1", json_answer(R"({"whatever":1})"));
  auto [forgot, forgot_json] = run_both({"host", "forget", "web 1"});
  EXPECT_EQ(forgot.exit_code, 0) << forgot.err;
  EXPECT_EQ(forgot.out, "forgot host web 1\n");
  // JSON mode confirms with a message and ok: true.
  EXPECT_EQ(forgot_json.out, "{\n  \"message\": \"forgot host web 1\",\n  \"ok\": true\n}\n");

  platform_.on("PATCH", "/api/v1/hosts/web1",
               json_answer(R"({"name":"web1","availability":"intermittent"})"));
  ProcessResult availability = run({"host", "set-availability", "web1", "intermittent"});
  EXPECT_EQ(availability.exit_code, 0) << availability.err;
  EXPECT_EQ(availability.out, "web1: intermittent\n");
  requests = platform_.requests();
  // Three requests: forget in table mode, forget in JSON mode, then the availability PATCH.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "DELETE");
  EXPECT_EQ(requests[0].target, "/api/v1/hosts/web%201");
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(requests[2].body, R"({"availability":"intermittent"})");
}

TEST_F(FleetProcess, PlacementsShowPicksAndShortfall) {
  platform_.on("GET", "/api/v1/placements", json_answer(R"({"items":[
                 {"name":"edge","owner":"ops","label":{"zone":"eu"},"groups":[
                   {"spread_value":"a","count":3,"hosts":["h1"]},
                   {"spread_value":"b","count":1,"hosts":["h1","h2"]}]},
                 {"name":"none","groups":[]},
                 {"name":"float","groups":[{"spread_value":"c","count":2.0,"hosts":[]}]}]})"));
  auto [table, json] = run_both({"placements"});
  EXPECT_EQ(table.exit_code, 0) << table.err;
  // There is one row for each group, and a placement with no groups gives no row. PICKED is
  // hosts/count and SHORTFALL is count minus hosts, floored at 0: group a gives 3−1=2, group b
  // gives 1−2, so 0. The count written as 2.0 shows as 0.
  EXPECT_EQ(table.out,
            "PLACEMENT  OWNER  LABEL    SPREAD  PICKED  SHORTFALL  HOSTS\n"
            "edge       ops    zone=eu  a       1/3     2          h1\n"
            "edge       ops    zone=eu  b       2/1     0          h1,h2\n"
            "float      -      -        c       0/0     0          -\n");
  EXPECT_EQ(json.exit_code, 0);
  // JSON keeps all three placements, the one without groups included.
  EXPECT_EQ(nlohmann::json::parse(json.out)["items"].size(), 3u);
  EXPECT_EQ(platform_.requests()[0].target, "/api/v1/placements");
}

// --- agent: resolution and views ---

TEST_F(FleetProcess, AgentResolutionFailures) {
  host_has("empty", "[]");
  host_has("two", R"([{"id":"a","kind":"vector"},{"id":"b","kind":"telegraf"}])");
  host_has("twins", R"([{"id":"a","kind":"vector"},{"id":"b","kind":"vector"}])");
  host_has("tele", R"([{"id":"t","kind":"telegraf"}])");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  // Host names pick the fault: no agents, two kinds without --kind, two agents of one kind, no
  // agent of the kind asked for, and diagnostics on a host lacking the kind they need.
  const std::vector<Case> cases = {
      {{"agent", "show", "empty"}, 1, "error: host empty has no agents\n"},
      {{"agent", "show", "two"}, 2, "error: host two has several agents; give --kind\n"},
      {{"agent", "show", "twins", "--kind", "vector"},
       1,
       "error: host twins has several vector agents\n"},
      {{"agent", "show", "tele", "--kind", "alloy"}, 1, "error: host tele has no alloy agent\n"},
      {{"agent", "diagnostics", "list", "tele"},
       1,
       "error: host tele has no elastic-agent agent\n"},
  };
  // Each case ends after the host lookup alone. A kind that must be given is a usage error with
  // exit 2, and no match exits 1.
  for (const auto& c : cases) {
    platform_.clear_requests();
    ProcessResult r = run(c.args);
    EXPECT_EQ(r.exit_code, c.code) << c.args[2];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(platform_.requests().size(), 1u);
  }
}

TEST_F(FleetProcess, AgentShowConfigAndPipeline) {
  host_has("web1", R"([{"id":"a 1","kind":"vector"},{"id":"t1","kind":"telegraf"}])");
  platform_.on("GET", "/api/v1/agents/a 1",
               json_answer(R"({"id":"a 1","host_name":"web1","kind":"vector",
                 "desired":{"revision":7,"hash":"0123456789abcdef"},"quarantined":true,
                 "pending_approval":false,"pin_id":null,"flags":["canary"]})"));
  // desired shows the revision and the hash cut to 12 characters, r7 0123456789ab. quarantined
  // without a reason shows "yes: -", and every missing field shows "-".
  ProcessResult show = run({"agent", "show", "web1", "--kind", "vector"});
  EXPECT_EQ(show.exit_code, 0) << show.err;
  EXPECT_EQ(show.out,
            "host:             web1\n"
            "kind:             vector\n"
            "version:          -\n"
            "id:               a 1\n"
            "external id:      -\n"
            "health:           -\n"
            "sync:             -\n"
            "desired:          r7 0123456789ab\n"
            "served:           -\n"
            "applied:          -\n"
            "assurance:        -\n"
            "identity:         -\n"
            "pending approval: no\n"
            "quarantined:      yes: -\n"
            "last seen:        -\n"
            "source ip:        -\n"
            "flags:            canary\n");

  platform_.on("GET", "/api/v1/agents/a 1/config",
               json_answer(R"({"content":"[sources.in]\ntype = \"file\""})"));
  platform_.on("GET", "/api/v1/agents/a 1/pipeline", json_answer(R"({"topology":{}})"));
  // The config content is printed as given, with no newline added.
  ProcessResult config = run({"agent", "config", "web1", "--kind", "vector"});
  EXPECT_EQ(config.exit_code, 0) << config.err;
  EXPECT_EQ(config.out, "[sources.in]\ntype = \"file\"");
  // --served with --applied is refused by the parser, which sends no request at all, not even the
  // host lookup, as the count of six requests below shows.
  ProcessResult two = run({"agent", "config", "web1", "--kind", "vector", "--served", "--applied"});
  EXPECT_EQ(two.exit_code, 2);
  ProcessResult pipeline = run({"agent", "pipeline", "web1", "--kind", "vector"});
  EXPECT_EQ(pipeline.exit_code, 0) << pipeline.err;
  // An empty topology still prints the header lines and both empty tables.
  EXPECT_EQ(pipeline.out,
            "artifact:      -\nhistory:       -\nlatest sample: -\n"
            "ID  SECTION  TYPE  INSTANCE\n\nedges:\nSOURCE  OUTPUT  TARGET\n");

  const auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[0].target, "/api/v1/hosts/web1");
  EXPECT_EQ(requests[1].target, "/api/v1/agents/a%201");
  // Without flags the config view asks for which=desired.
  EXPECT_EQ(requests[3].target, "/api/v1/agents/a%201/config?which=desired");
  // The pipeline view's defaults are applied, received and 15 minutes.
  EXPECT_EQ(requests[5].target,
            "/api/v1/agents/a%201/pipeline?which=applied&measure=received&minutes=15");
}

TEST_F(FleetProcess, AgentLiveNotDoneEndsWithThreeInBothModes) {
  host_has("web1", R"([{"id":"a1","kind":"vector"}])");
  platform_.on("GET", "/api/v1/agents/a1/live",
               json_answer(R"({"state":"timeout","error":"pod did not answer"})"));
  // The state timeout ends with exit 3 in both modes, with standard error empty. The table shows
  // the error and an empty component table.
  auto [table, json] = run_both({"agent", "live", "web1"});
  EXPECT_EQ(table.exit_code, 3);
  EXPECT_EQ(table.err, "");
  EXPECT_EQ(table.out,
            "state:   timeout\nversion: -\nerror:   pod did not answer\n"
            "ID  TYPE  RECEIVED  SENT  OUTPUTS\n");
  EXPECT_EQ(json.exit_code, 3);
  // JSON mode prints the answer's fields with sorted keys.
  EXPECT_EQ(json.out, "{\n  \"error\": \"pod did not answer\",\n  \"state\": \"timeout\"\n}\n");

  platform_.on("GET", "/api/v1/agents/a1/live", json_answer(R"({"state":"done"})"));
  // The state done ends with exit 0.
  EXPECT_EQ(run({"agent", "live", "web1"}).exit_code, 0);
}

TEST_F(FleetProcess, AgentLogsOfAnElasticAgentAreItsUnits) {
  host_has("web1", R"([{"id":"e1","kind":"elastic-agent"},{"id":"t1","kind":"telegraf"}])");
  platform_.on("GET", "/api/v1/agents/e1/components",
               json_answer(R"({"items":[{"component_id":"log","unit_id":"u1","state":"HEALTHY",
                 "updated_at":"2026-03-01T10:20:30.5Z"}]})"));
  platform_.on("GET", "/api/v1/agents/t1/logs",
               json_answer(R"({"items":[{"ts":"2026-03-01T10:20:30.5Z","level":"DEBUG",
                 "message":"tick"}]})"));
  platform_.on("GET", "/api/v1/agents/t1/events",
               json_answer(R"({"items":[{"ts":"t","field":"health","from":"ok","to":"down"}]})"));
  // For this kind logs reads the components route, and --level is not sent there. UPDATED
  // 10:20:30.5Z is shown as 10:20:30Z, and a missing type and message show "-".
  ProcessResult units =
      run({"agent", "logs", "web1", "--kind", "elastic-agent", "--level", "debug"});
  EXPECT_EQ(units.exit_code, 0) << units.err;
  EXPECT_EQ(units.out,
            "COMPONENT  UNIT  TYPE  STATE    UPDATED               MESSAGE\n"
            "log        u1    -     HEALTHY  2026-03-01T10:20:30Z  -\n");
  ProcessResult logs = run({"agent", "logs", "web1", "--kind", "telegraf", "--level", "debug"});
  EXPECT_EQ(logs.exit_code, 0) << logs.err;
  // Ordinary logs keep the time as the platform gave it, fraction included.
  EXPECT_EQ(logs.out,
            "TIME                    LEVEL  SOURCE  INSTANCE  MESSAGE\n"
            "2026-03-01T10:20:30.5Z  DEBUG  -       -         tick\n");
  ProcessResult events = run({"agent", "events", "web1", "--kind", "telegraf"});
  EXPECT_EQ(events.exit_code, 0) << events.err;
  EXPECT_EQ(events.out, "TIME  FIELD   FROM  TO    DETAIL\nt     health  ok    down  -\n");
  const auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[1].target, "/api/v1/agents/e1/components");
  // --level debug is sent upper-cased as level=DEBUG.
  EXPECT_EQ(requests[3].target, "/api/v1/agents/t1/logs?level=DEBUG");
  EXPECT_EQ(requests[5].target, "/api/v1/agents/t1/events");
}

// --- agent tap ---

TEST_F(FleetProcess, AgentTapFollowsTheCursorToTheEnd) {
  host_has("web1", R"([{"id":"a1","kind":"vector"}])");
  platform_.on("POST", "/api/v1/agents/a1/taps", json_answer(R"({"id":"tap 1","state":"queued"})"));
  // Three polls: running with next 2, done with next 3 and one event, then done with no events,
  // which ends the tap.
  platform_.queue("GET", "/api/v1/agents/a1/taps/tap 1",
                  {json_answer(R"({"state":"running","next":2,"events":[
                     {"event":{"event":{"message":"one","n":1}}}]})"),
                   json_answer(R"({"state":"done","next":3,"events":[{"event":{"pod":"p"}}]})"),
                   json_answer(R"({"state":"done","next":3,"events":[]})")});
  ProcessResult r = run({"agent", "tap", "web1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Each line is the compact JSON of an event's inner event field, and an event without that field
  // prints null.
  EXPECT_EQ(r.out, "{\"message\":\"one\",\"n\":1}\nnull\n");
  const auto requests = after_lookup();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/v1/agents/a1/taps");
  // The default tap body: 500 ms interval, limit 5, no event cap, 10 seconds, and empty input and
  // output lists.
  EXPECT_EQ(requests[0].body,
            R"({"inputs":[],"interval_ms":500,"limit":5,"max_events":null,"outputs":[],)"
            R"("seconds":10})");
  // The first poll asks after=0, and each later one sends the next value of the previous answer, 2
  // and then 3.
  EXPECT_EQ(requests[1].target, "/api/v1/agents/a1/taps/tap%201?after=0");
  EXPECT_EQ(requests[2].target, "/api/v1/agents/a1/taps/tap%201?after=2");
  EXPECT_EQ(requests[3].target, "/api/v1/agents/a1/taps/tap%201?after=3");
}

TEST_F(FleetProcess, AgentTapFailedPrintsItsEventsThenTheError) {
  host_has("web1", R"([{"id":"a1","kind":"logstash"}])");
  platform_.on("POST", "/api/v1/agents/a1/taps", json_answer(R"({"id":"t1"})"));
  platform_.on("GET", "/api/v1/agents/a1/taps/t1",
               json_answer(R"({"state":"failed","events":[{"event":{"event":{"a":1}}}]})"));
  // As the body check shows, --of fills outputs and --into fills inputs.
  ProcessResult r = run({"-o", "json", "agent", "tap", "web1", "--of", "in*", "--into", "es",
                         "--limit", "9", "--max-events", "40"});
  // A failed tap prints the events it has first, then exits 1 with the error.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "{\"event\":{\"a\":1}}\n");
  EXPECT_EQ(r.err, "error: tap failed: the tap did not run\n");
  EXPECT_EQ(after_lookup()[0].body,
            R"({"inputs":["es"],"interval_ms":500,"limit":9,"max_events":40,"outputs":["in*"],)"
            R"("seconds":10})");
}

TEST_F(FleetProcess, CtrlCEndsTheTapWith130KeepingItsLines) {
  host_has("web1", R"([{"id":"a1","kind":"vector"}])");
  platform_.on("POST", "/api/v1/agents/a1/taps", json_answer(R"({"id":"t1"})"));
  // Ctrl-C comes while the tap waits its second, or while a poll is under way: a done tap is
  // drained at once, and the next poll is slow to answer.
  ov::testing::Answer slow = json_answer(R"({"state":"done","events":[]})");
  // The second poll of the second script answers after two seconds, so Ctrl-C arrives while that
  // poll is under way.
  slow.delay = std::chrono::milliseconds(2000);
  const std::vector<std::vector<ov::testing::Answer>> scripts = {
      {json_answer(R"({"state":"running","next":1,"events":[{"event":{"event":"seen"}}]})")},
      {json_answer(R"({"state":"done","next":1,"events":[{"event":{"event":"seen"}}]})"), slow},
  };
  for (const auto& script : scripts) {
    platform_.queue("GET", "/api/v1/agents/a1/taps/t1", script);
    ProcessOptions o = options({"agent", "tap", "web1"});
    // Ctrl-C is sent once standard output shows its first newline, that is, after the first event
    // line.
    o.interrupt_when = ov::test::once_out_shows("\n");
    ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
    // Both scripts end with 130, keeping the printed event line and writing nothing to standard
    // error.
    EXPECT_EQ(r.exit_code, 130);
    EXPECT_EQ(r.out, "\"seen\"\n");
    EXPECT_EQ(r.err, "");
  }
}

// --- agent actions and diagnostics ---

TEST_F(FleetProcess, AgentActionsSendTheirBodiesAndConfirm) {
  host_has("web1", R"([{"id":"a 1","kind":"telegraf"}])");
  const std::string agent = "/api/v1/agents/a 1";
  platform_.on("POST", agent + "/restart", json_answer(R"({"id":"op-1"})"));
  platform_.on("POST", agent + "/approve", json_answer(R"({"approved":true})"));
  platform_.on("POST", agent + "/quarantine", json_answer("{}"));
  platform_.on("DELETE", agent + "/quarantine", json_answer(""));
  platform_.on("POST", agent + "/actions", json_answer(R"({"id":"act-1","type":"SETTINGS"})"));
  platform_.on("POST", agent + "/revoke-credential", json_answer("{}"));
  platform_.on("DELETE", agent, json_answer(""));
  struct Case {
    std::vector<std::string> args;
    std::string method, target, body, table, json;
  };
  // Builds the JSON confirmation that a command without an answer body prints.
  const auto message = [](const std::string& text) {
    return "{\n  \"message\": \"" + text + "\",\n  \"ok\": true\n}\n";
  };
  const std::string target = "/api/v1/agents/a%201";
  // The approve labels are built like the host edits: the later team=b wins and k= sends an empty
  // value. The action kind is sent upper-cased with its data. The table and JSON text come from
  // the fixed answers, so upgrade still confirms SETTINGS act-1.
  const std::vector<Case> cases = {
      {{"restart"},
       "POST",
       target + "/restart",
       "{}",
       "restart requested (op-1)\n",
       "{\n  \"id\": \"op-1\"\n}\n"},
      {{"approve", "team=a", "team=b", "k="},
       "POST",
       target + "/approve",
       R"({"labels":{"k":"","team":"b"}})",
       "approved telegraf agent on web1\n",
       message("approved telegraf agent on web1")},
      {{"approve"},
       "POST",
       target + "/approve",
       R"({"labels":{}})",
       "approved telegraf agent on web1\n",
       message("approved telegraf agent on web1")},
      {{"quarantine", "--reason", "leaked key"},
       "POST",
       target + "/quarantine",
       R"({"reason":"leaked key"})",
       "quarantined telegraf agent on web1\n",
       message("quarantined telegraf agent on web1")},
      {{"release"},
       "DELETE",
       target + "/quarantine",
       "",
       "released telegraf agent on web1\n",
       message("released telegraf agent on web1")},
      {{"action", "settings", "log_level=debug"},
       "POST",
       target + "/actions",
       R"({"data":{"log_level":"debug"},"type":"SETTINGS"})",
       "queued SETTINGS action act-1\n",
       "{\n  \"id\": \"act-1\",\n  \"type\": \"SETTINGS\"\n}\n"},
      {{"action", "upgrade"},
       "POST",
       target + "/actions",
       R"({"data":{},"type":"UPGRADE"})",
       "queued SETTINGS action act-1\n",
       "{\n  \"id\": \"act-1\",\n  \"type\": \"SETTINGS\"\n}\n"},
      {{"revoke-credential"},
       "POST",
       target + "/revoke-credential",
       "{}",
       "revoked the credential of the telegraf agent on web1\n",
       message("revoked the credential of the telegraf agent on web1")},
      {{"forget"},
       "DELETE",
       target,
       "",
       "forgot the telegraf agent on web1\n",
       message("forgot the telegraf agent on web1")},
  };
  for (const auto& c : cases) {
    // The command is agent, the verb, the host, then the case's other words.
    std::vector<std::string> args = {"agent", c.args[0], "web1"};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    platform_.clear_requests();
    auto [table, json] = run_both(args);
    EXPECT_EQ(table.exit_code, 0) << c.args[0] << ": " << table.err;
    EXPECT_EQ(table.out, c.table);
    EXPECT_EQ(json.exit_code, 0) << c.args[0] << ": " << json.err;
    EXPECT_EQ(json.out, c.json);
    const auto requests = platform_.requests();
    // Four requests: the lookup and the action in each mode. Indexes 1 and 3 are the two actions,
    // which must match.
    ASSERT_EQ(requests.size(), 4u) << c.args[0];
    for (const std::size_t i : {1u, 3u}) {
      EXPECT_EQ(requests[i].method, c.method) << c.args[0];
      EXPECT_EQ(requests[i].target, c.target) << c.args[0];
      EXPECT_EQ(requests[i].body, c.body) << c.args[0];
    }
  }
}

TEST_F(FleetProcess, MalformedLabelsFailAfterTheHostLookup) {
  host_has("web1", R"([{"id":"a1"}])");
  // The label check runs only after the host lookup, so one request is recorded before the exit 2.
  ProcessResult r = run({"agent", "approve", "web1", "=x"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: expected KEY=VALUE, got =x\n");
  EXPECT_EQ(platform_.requests().size(), 1u);

  // A record without "kind" confirms with "-".
  platform_.on("DELETE", "/api/v1/agents/a1", json_answer(""));
  ProcessResult forget = run({"agent", "forget", "web1"});
  EXPECT_EQ(forget.exit_code, 0) << forget.err;
  // A record without kind confirms with "-" in the place of the kind.
  EXPECT_EQ(forget.out, "forgot the - agent on web1\n");
}

TEST_F(FleetProcess, DiagnosticsRequestAndList) {
  host_has("ea1", R"([{"id":"e1","kind":"elastic-agent"},{"id":"t1","kind":"telegraf"}])");
  platform_.on("POST", "/api/v1/agents/e1/actions", json_answer(R"({"id":"d-9"})"));
  platform_.on("GET", "/api/v1/agents/e1/diagnostics",
               json_answer(R"({"items":[{"action_id":"d-9","state":"ready","size":1024,
                 "requested_at":"2026-03-01T10:20:30Z"}]})"));
  // Diagnostics go through the actions route as REQUEST_DIAGNOSTICS, and --cpu adds CPU to
  // additional_metrics.
  ProcessResult request = run({"agent", "diagnostics", "request", "ea1", "--cpu"});
  EXPECT_EQ(request.exit_code, 0) << request.err;
  EXPECT_EQ(request.out, "requested diagnostics d-9 from ea1\n");
  ProcessResult plain = run({"agent", "diagnostics", "request", "ea1"});
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  ProcessResult list = run({"agent", "diagnostics", "list", "ea1"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(list.out,
            "ACTION  STATE  SIZE  REQUESTED             ERROR\n"
            "d-9     ready  1024  2026-03-01T10:20:30Z  -\n");
  const auto requests = platform_.requests();
  // Six requests: a lookup and a POST for each request run, then a lookup and the list.
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[1].body,
            R"({"data":{"additional_metrics":["CPU"]},"type":"REQUEST_DIAGNOSTICS"})");
  EXPECT_EQ(requests[3].body, R"({"data":{},"type":"REQUEST_DIAGNOSTICS"})");
  EXPECT_EQ(requests[5].target, "/api/v1/agents/e1/diagnostics");
}

TEST_F(FleetProcess, DiagnosticsDownloadWritesAnOwnerOnlyFile) {
  host_has("ea1", R"([{"id":"e1","kind":"elastic-agent"}])");
  // d 1 has no file name. d2 is listed twice, and the first entry, the climbing name ../../x, is
  // the one used.
  platform_.on("GET", "/api/v1/agents/e1/diagnostics", json_answer(R"({"items":[{"action_id":"d 1"},
                 {"action_id":"d2","file_name":"../../x"},{"action_id":"d2","file_name":"y"}]})"));
  // The length is given explicitly so that the NUL and the bytes after it stay in the 16-byte
  // bundle.
  const std::string bundle("PK\x03\x04\0\xff binary \r\n", 16);
  ov::testing::Answer bytes{200, {{"content-type", "application/zip"}}, bundle};
  platform_.on("GET", "/api/v1/agents/e1/diagnostics/d 1/bundle", bytes);
  platform_.on("GET", "/api/v1/agents/e1/diagnostics/d2/bundle", bytes);

  // Without a file name or --out, the bundle is written to the default name in the working
  // directory, with owner-only read and write.
  ProcessResult named = run({"agent", "diagnostics", "download", "ea1", "d 1"});
  EXPECT_EQ(named.exit_code, 0) << named.err;
  const fs::path default_name = work() / "elastic-agent-diagnostics.zip";
  EXPECT_EQ(named.out, "wrote " + default_name.string() + " (16 bytes)\n");
  EXPECT_EQ(read_file(default_name), bundle);
  struct stat info {};
  ASSERT_EQ(::stat(default_name.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Requests 0 to 2 are the lookup, the list and the bundle, with the id encoded as d%201.
  EXPECT_EQ(platform_.requests()[2].target, "/api/v1/agents/e1/diagnostics/d%201/bundle");

  // The platform's file name is cut to its last component.
  ProcessResult cut = run({"-o", "json", "agent", "diagnostics", "download", "ea1", "d2"});
  EXPECT_EQ(cut.exit_code, 0) << cut.err;
  // ../../x is cut to x and written in the working directory; nothing lands at the place the climb
  // points to.
  EXPECT_EQ(read_file(work() / "x"), bundle);
  EXPECT_FALSE(fs::exists(home_ / "x"));
  // JSON mode reports the written file's path and its size.
  EXPECT_EQ(nlohmann::json::parse(cut.out),
            (nlohmann::json{{"file", (work() / "x").string()}, {"size", 16}}));

  // A relative --out is taken against the working directory.
  ProcessResult out = run({"agent", "diagnostics", "download", "ea1", "d2", "--out", "b.zip"});
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(read_file(work() / "b.zip"), bundle);

  // No parent directory is made for the bundle; nothing is left behind, and the failure names the
  // file.
  ProcessResult missing =
      run({"agent", "diagnostics", "download", "ea1", "d2", "--out", "sub/b.zip"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "error: \"" + (work() / "sub/b.zip").string() +
                             "\" cannot be written: No such file or directory (os error 2)\n");
  EXPECT_EQ(missing.out, "");
  EXPECT_FALSE(fs::exists(work() / "sub"));

  platform_.clear_requests();
  // An id that is not in the list is a usage error with exit 2, after only the lookup and the
  // list.
  ProcessResult unknown = run({"agent", "diagnostics", "download", "ea1", "d3"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.err, "error: no diagnostics request d3 on ea1\n");
  EXPECT_EQ(platform_.requests().size(), 2u);
}

// A web page in the API's place is no bundle: the download fails naming the request, the user's
// file keeps its bytes, and no file is made under the name the platform or the program chose.
TEST_F(FleetProcess, AWebPageIsNoDiagnosticsBundle) {
  host_has("ea1", R"([{"id":"e1","kind":"elastic-agent"}])");
  platform_.on("GET", "/api/v1/agents/e1/diagnostics",
               json_answer(R"({"items":[{"action_id":"d1"},{"action_id":"d2","file_name":"y"}]})"));
  // A 200 answer of type text/html, given for both bundle ids.
  const ov::testing::Answer page{200, {{"content-type", "text/html"}}, "<html>Sign in</html>"};
  platform_.on("GET", "/api/v1/agents/e1/diagnostics/d1/bundle", page);
  platform_.on("GET", "/api/v1/agents/e1/diagnostics/d2/bundle", page);
  {
    // The block closes the stream, so the older bundle is on disk before the runs.
    std::ofstream(work() / "kept.zip") << "an older bundle";
  }
  // The names directly in work(), compared before and after each run to show that no file was left
  // or made.
  const auto listing = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(work())) names.insert(entry.path().filename());
    return names;
  };
  const auto before = listing();
  // The page answers a download to the user's existing file, one to the default name, and one to
  // the platform's name.
  const std::vector<std::string> downloads[] = {
      {"agent", "diagnostics", "download", "ea1", "d1", "--out", "kept.zip"},
      {"agent", "diagnostics", "download", "ea1", "d1"},
      {"agent", "diagnostics", "download", "ea1", "d2"},
  };
  for (const auto& args : downloads) {
    const ProcessResult r = run(args);
    const std::string action = args[4];
    EXPECT_EQ(r.exit_code, 1) << action << ": " << r.err;
    // The error names the request, the status and type, the page text, and the server address.
    EXPECT_EQ(r.err, "error: GET /api/v1/agents/e1/diagnostics/" + action +
                         "/bundle: the answer (200, text/html) is a web page: \"<html>Sign "
                         "in</html>\"; " +
                         platform_.url() + " may be a web page rather than the API's address\n")
        << action;
    EXPECT_EQ(r.out, "") << action;
    // The user's file keeps its old bytes even though --out named it.
    EXPECT_EQ(read_file(work() / "kept.zip"), "an older bundle");
    EXPECT_EQ(listing(), before) << action;
  }
}

// A bundle's file name that the user did not type (the platform's "file_name", or the default)
// never replaces or removes what is there: the download is refused before the bundle is fetched,
// naming the file and --out. A name the user typed with --out is created or replaced whole where
// it leads: a link there is followed and kept. No writer touches a file beside its target
// ("{name}.tmp" included), nor the target of a link that the user did not type.
TEST_F(FleetProcess, DiagnosticsDownloadReplacesOnlyWhatTheUserNamed) {
  host_has("ea1", R"([{"id":"e1","kind":"elastic-agent"}])");
  // The names lead to an existing dotfile, a link to a file outside, a dangling link, the default
  // name, a free name, and a climbing name whose last component is .profile.
  platform_.on("GET", "/api/v1/agents/e1/diagnostics", json_answer(R"({"items":[
      {"action_id":"profile","file_name":".profile"},{"action_id":"link","file_name":"ln"},
      {"action_id":"dangling","file_name":"dangling"},{"action_id":"default"},
      {"action_id":"notes","file_name":"notes"},{"action_id":"climb","file_name":"../d/.profile"}]})"));
  // Each bundle is the 6 bytes BUNDLE.
  for (const char* action : {"profile", "link", "dangling", "default", "notes", "climb"})
    platform_.on("GET", std::string("/api/v1/agents/e1/diagnostics/") + action + "/bundle",
                 {200, {{"content-type", "application/zip"}}, "BUNDLE"});

  const struct {
    std::vector<std::string> args;
    // The file under d that the name leads to.
    const char* file;  // the file the name leads to
    bool written;      // else refused
  } cases[] = {
      {{"profile"}, ".profile", false},
      {{"link"}, "ln", false},
      {{"dangling"}, "dangling", false},
      {{"default"}, "elastic-agent-diagnostics.zip", false},
      {{"climb"}, ".profile", false},
      {{"notes"}, "notes", true},
      {{"profile", "--out", ".profile"}, ".profile", true},
      {{"link", "--out", "ln"}, "ln", true},
      {{"notes", "--out", "kept.zip"}, "kept.zip", true},
  };
  // Each case rebuilds the whole tree from nothing, so no case sees what the one before wrote.
  for (const auto& c : cases) {
    const fs::path d = work() / "d";
    fs::remove_all(work());
    fs::create_directories(d);
    fs::create_directories(work() / "outside");
    // The user's files, including .tmp siblings of the targets, which no writer may touch.
    const std::map<std::string, std::string> mine = {
        {".profile", "export PATH=~/bin\n"},
        {".profile.tmp", "mine"},
        {"notes.tmp", "my notes"},
        {"kept.zip", "an older bundle"},
        {"kept.zip.tmp", "mine too"},
        {"elastic-agent-diagnostics.zip", "yesterday's bundle"}};
    for (const auto& [name, text] : mine) ov::testing::write_scratch_file(d / name, text);
    ov::testing::write_scratch_file(work() / "outside/secret", "secret");
    // ln leads to an existing file outside d, and dangling leads to a path that does not exist.
    fs::create_symlink(work() / "outside/secret", d / "ln");
    fs::create_symlink(work() / "outside/none", d / "dangling");
    // A snapshot of the whole tree; a case may change only the one entry it writes.
    auto expected = ov::testing::scratch_tree(work());
    platform_.clear_requests();

    std::vector<std::string> args = {"agent", "diagnostics", "download", "ea1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto o = options(args);
    // Runs inside d, so the platform's names and --out resolve there, and the climbing name cut to
    // .profile meets the user's file.
    o.cwd = d.string();
    const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
    const std::string what = c.args[0] + (c.args.size() > 1 ? " --out " + c.args[2] : "");
    if (c.written) {
      EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
      // A name the platform chose is shown quoted.
      const std::string path = (d / c.file).string();
      // A name the platform chose is quoted in the wrote line, while a path typed with --out is
      // printed bare.
      EXPECT_EQ(r.out, "wrote " + (c.args.size() > 1 ? path : ov::quoted(path)) + " (6 bytes)\n")
          << what;
      // The user's link stays, and its target gets the bundle.
      const bool link = fs::is_symlink(d / c.file);
      EXPECT_EQ(link, std::string(c.file) == "ln") << what;
      // For the link, the bundle goes to outside/secret; for the others, to the file in d.
      expected[link ? "outside/secret" : "d/" + std::string(c.file)] = "BUNDLE";
    } else {
      EXPECT_EQ(r.exit_code, 1) << what;
      // A name the user did not type, once taken, is refused with exit 1 and a hint to use --out.
      EXPECT_EQ(r.err, "error: \"" + (d / c.file).string() +
                           "\" already exists; choose the bundle's file with --out\n")
          << what;
      EXPECT_EQ(r.out, "") << what;
      // Refused before the bundle, whose download is recorded as a secret delivery.
      for (const auto& request : platform_.requests())
        EXPECT_EQ(request.target.find("/bundle"), std::string::npos) << what;
    }
    // The tree equals the snapshot with only the expected entry changed, so no .tmp file was made
    // or replaced.
    EXPECT_EQ(ov::testing::scratch_tree(work()), expected) << what;
    // The dangling link's target is never created, whether the download was written or refused.
    EXPECT_FALSE(fs::exists(work() / "outside/none")) << what;
  }
}

// A bundle's name that the platform chose is shown quoted in the "wrote" line, as in the refusals,
// so that one that only looks like another name (a trailing blank, a no-break space, an accent
// written as a combining mark beside the precomposed one) is told apart. A name longer than the
// file system takes, the platform's or the user's, is refused before the bundle is fetched (each
// download is recorded as a secret delivery), naming the file; nothing is written.
TEST_F(FleetProcess, DiagnosticsBundleNamesAreShownQuotedAndCheckedBeforeTheDownload) {
  host_has("ea1", R"([{"id":"e1","kind":"elastic-agent"}])");
  // 256 bytes, one more than the 255 named in the error.
  const std::string long_name(256, 'b');
  platform_.on("GET", "/api/v1/agents/e1/diagnostics",
               json_answer(nlohmann::json{{"items",
                                           {{{"action_id", "blank"}, {"file_name", "a.zip "}},
                                            {{"action_id", "nbsp"}, {"file_name", "a.zip\u00a0"}},
                                            {{"action_id", "nfd"}, {"file_name", "cafe\u0301.zip"}},
                                            {{"action_id", "long"}, {"file_name", long_name}}}}}
                               .dump()));
  for (const char* action : {"blank", "nbsp", "nfd", "long"})
    platform_.on("GET", std::string("/api/v1/agents/e1/diagnostics/") + action + "/bundle",
                 {200, {{"content-type", "application/zip"}}, "BUNDLE"});
  // Paths printed in the expected text are work() as a string.
  const std::string d = work().string();
  const std::string too_long =
      ": its name has 256 bytes, more than the 255 that a file name may have there";
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"blank"}, "wrote \"" + d + "/a.zip \" (6 bytes)\n", ""},
      {{"nbsp"}, "wrote \"" + d + "/a.zip\\u{a0}\" (6 bytes)\n", ""},
      {{"nfd"}, "wrote \"" + d + "/cafe\\u{301}.zip\" (6 bytes)\n", ""},
      {{"long"},
       "",
       "error: \"" + d + "/" + long_name + "\" cannot be written" + too_long +
           "; choose the bundle's file with --out\n"},
      {{"nfd", "--out", std::string(256, 'c')},
       "",
       "error: \"" + d + "/" + std::string(256, 'c') + "\" cannot be written" + too_long + "\n"},
  };
  for (const auto& c : cases) {
    fs::remove_all(work());
    fs::create_directories(work());
    // The user's file is named with the precomposed é, which differs in bytes from the combining
    // form and so is never replaced.
    ov::testing::write_scratch_file(work() / "caf\u00e9.zip", "the user's");
    platform_.clear_requests();
    std::vector<std::string> args = {"agent", "diagnostics", "download", "ea1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = run(args);
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(r.exit_code, c.err.empty() ? 0 : 1) << c.args[0];
    const auto files = ov::testing::scratch_tree(work());
    EXPECT_EQ(files.at("caf\u00e9.zip"), "the user's") << c.args[0];
    // Success leaves the user's file and the bundle; a refusal leaves the user's file alone.
    EXPECT_EQ(files.size(), c.err.empty() ? 2u : 1u) << c.args[0];
    // Checks that the bundle route was fetched exactly when the download succeeded.
    bool fetched = false;
    for (const auto& request : platform_.requests())
      fetched = fetched || request.target.find("/bundle") != std::string::npos;
    EXPECT_EQ(fetched, c.err.empty()) << c.args[0];
  }
}

// A folder that cannot take the bundle (here one the user may not write into) fails before the
// bundle is fetched, since each download is recorded as a secret delivery, and the failure names
// the file; nothing is written. The name may be the user's or the platform's.
TEST_F(FleetProcess, ABundleTheFolderCannotTakeFailsBeforeTheDownloadNamingTheFile) {
  host_has("ea1", R"([{"id":"e1","kind":"elastic-agent"}])");
  platform_.on("GET", "/api/v1/agents/e1/diagnostics",
               json_answer(R"({"items":[{"action_id":"d1","file_name":"b.zip"}]})"));
  platform_.on("GET", "/api/v1/agents/e1/diagnostics/d1/bundle",
               {200, {{"content-type", "application/zip"}}, "BUNDLE"});
  const fs::path closed = work() / "closed";
  const struct {
    std::vector<std::string> args;
    fs::path file;
    // True when an older file of that name already lies in the closed folder.
    bool there;  // a file of that name is there already
  } cases[] = {
      {{"--out", "closed/mine.zip"}, closed / "mine.zip", false},
      {{"--out", (closed / "b.zip").string()}, closed / "b.zip", true},
      {{}, closed / "b.zip", false},  // the platform's name, in the current directory
  };
  for (const auto& c : cases) {
    fs::remove_all(work());
    fs::create_directories(closed);
    if (c.there) ov::testing::write_scratch_file(closed / "b.zip", "yesterday's bundle");
    // Mode 0555 lets the folder be read and entered but not written into.
    ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
    const auto before = ov::testing::scratch_tree(work());
    platform_.clear_requests();
    std::vector<std::string> args = {"agent", "diagnostics", "download", "ea1", "d1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Root may write anywhere: the run goes without that power.
    if (::geteuid() == 0) {
      args.insert(args.begin(),
                  {"--bounding-set=-dac_override,-dac_read_search", "--", ORVELLECTL_BIN});
    }
    auto o = options(args);
    // The case without --out runs inside the closed folder, so the platform's name lands there.
    o.cwd = c.args.empty() ? closed.string() : work().string();
    const ProcessResult r =
        ov::test::run_process(::geteuid() == 0 ? "/usr/bin/setpriv" : ORVELLECTL_BIN, o);
    const std::string what = c.args.empty() ? "served name" : c.args[1];
    EXPECT_EQ(r.exit_code, 1) << what;
    // The error names the file with the system's permission error, which was found before any
    // bundle request.
    EXPECT_EQ(r.err, "error: \"" + c.file.string() +
                         "\" cannot be written: Permission denied (os error 13)\n")
        << what;
    EXPECT_EQ(r.out, "") << what;
    for (const auto& request : platform_.requests())
      EXPECT_EQ(request.target.find("/bundle"), std::string::npos) << what;
    // The folder is opened again before the tree is compared, so that scratch_tree and the next
    // case's remove_all can reach inside it.
    ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
    EXPECT_EQ(ov::testing::scratch_tree(work()), before) << what;
  }
}

}  // namespace
