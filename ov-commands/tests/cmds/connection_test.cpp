// The connection, inventory and connector handlers in process: operation polls on the recording
// sleeper, exit codes, and the request builders whose rules are tables.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cmds/invocation.hpp"
#include "ov/commands/cmds/connection/connections.hpp"
#include "ov/commands/cmds/connection/grafana_cloud.hpp"
#include "ov/commands/cmds/connection/inventory.hpp"
#include "ov/commands/cmds/connector/connectors.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;
using ov::testing::Invocation;

// The run is posted with an empty JSON body and answers 202 with a queued operation. That
// operation is polled three times until it succeeds, and then the newest run is fetched with
// limit=1. The connection name "crm sync" and the operation id "op 1" are percent-encoded wherever
// they appear in a path.
TEST(ConnectionRun, PollsEveryIntervalThenShowsTheLatestRun) {
  Invocation run("connection");
  run.transport->answer(202, R"({"id":"op 1","kind":"connection-run","state":"queued"})")
      .answer(200, R"({"id":"op 1","kind":"connection-run","state":"running","progress":0.5})")
      .answer(200, R"({"id":"op 1","kind":"connection-run","state":"running","progress":0.5})")
      .answer(200, R"({"id":"op 1","kind":"connection-run","state":"succeeded"})")
      .answer(200, R"({"items":[{"id":"r9","state":"applied","effect":{"records":4}}]})");
  EXPECT_EQ(run.execute(connection::ConnectionCommand{connection::ConnectionRun{"crm sync"}}), 0)
      << run.c.err;
  // There is one 2 s wait before each of the three operation polls. No wait comes before the POST,
  // and none before the final runs request.
  EXPECT_EQ(run.transport->sleeps->waits, (std::vector<std::chrono::milliseconds>{2s, 2s, 2s}));
  // The two identical "running" answers produce a single progress line, so a state is printed
  // again only when it changes. Progress 0.5 is shown as 50%, and the terminal "succeeded" state
  // adds nothing to stderr.
  EXPECT_EQ(run.c.err, "connection-run queued\nconnection-run running: 50%\n");
  EXPECT_EQ(run.paths(), (std::vector<std::string>{
                             "/api/v1/connections/crm%20sync/run", "/api/v1/operations/op%201",
                             "/api/v1/operations/op%201", "/api/v1/operations/op%201",
                             "/api/v1/connections/crm%20sync/runs?limit=1"}));
  EXPECT_EQ(run.transport->requests[0].body, "{}");
  EXPECT_TRUE(run.c.out.starts_with("run:")) << run.c.out;
  EXPECT_NE(run.c.out.find("r9"), std::string::npos);
}

// The exit code is 3 when the operation failed, or when the newest run's state is exactly "held".
// The comparison is case-sensitive, so "Held" gives 0. An empty or missing items list does not
// change the operation's verdict.
TEST(ConnectionRun, ExitCodeFromTheOperationThenTheRun) {
  struct Case {
    const char* operation;
    const char* runs;
    int code;
  };
  const Case cases[] = {
      {"succeeded", R"({"items":[{"state":"applied"}]})", 0},
      {"failed", R"({"items":[{"state":"applied"}]})", 3},
      {"succeeded", R"({"items":[{"state":"held"}]})", 3},
      {"succeeded", R"({"items":[{"state":"Held"}]})", 0},
      {"failed", R"({"items":[]})", 3},
      {"succeeded", R"({"items":[]})", 0},
      {"succeeded", R"({})", 0},
  };
  for (const auto& c : cases) {
    for (const bool json : {false, true}) {
      Invocation run("connection");
      // The first answer is already terminal, so no poll and no sleep follow. The second answer is
      // the runs request.
      run.transport->answer(200, fmt::format(R"({{"id":"op","state":"{}"}})", c.operation))
          .answer(200, c.runs);
      EXPECT_EQ(run.execute(connection::ConnectionCommand{connection::ConnectionRun{"c"}}, json),
                c.code)
          << c.operation << " " << c.runs;
      EXPECT_TRUE(run.transport->sleeps->waits.empty());
      // With no run state available (empty items or no items member), JSON output prints null for
      // the run.
      if (json && std::string_view(c.runs).find("state") == std::string_view::npos) {
        EXPECT_EQ(run.c.out, "null\n");
      }
    }
  }
}

// The no-wait form makes only the POST and prints just the operation id on stdout, with nothing on
// stderr.
TEST(ConnectionRun, NoWaitPrintsTheOperationIdAlone) {
  Invocation run("connection");
  run.transport->answer(202, R"({"id":"op-7","state":"queued"})");
  EXPECT_EQ(run.execute(connection::ConnectionCommand{connection::ConnectionRun{"c"}}, false, true),
            0);
  EXPECT_EQ(run.c.out, "op-7\n");
  EXPECT_EQ(run.c.err, "");
  EXPECT_EQ(run.transport->requests.size(), 1u);

  // Without an id in the answer there is nothing to poll. The command fails with exit 1 and quotes
  // the body it got.
  Invocation no_id("connection");
  no_id.transport->answer(202, R"({"state":"queued"})");
  EXPECT_EQ(no_id.execute(connection::ConnectionCommand{connection::ConnectionRun{"c"}}), 1);
  EXPECT_EQ(no_id.c.err, "error: no operation id in {\"state\":\"queued\"}\n");
  EXPECT_EQ(no_id.transport->requests.size(), 1u);
}

// An unset field still appears in the body: as null for the change set, or as empty arrays and an
// empty object. min_assurance defaults to "low", and keys come out in sorted order.
TEST(CloudExport, BodyAndLabels) {
  connection::ConnectionCloudExport args;
  args.layer_path = "layers/web.toml";
  args.signal = "logs";
  EXPECT_EQ(connection::cloud_export_body(args)->dump(),
            R"({"change_set_id":null,"inputs":[],"labels":{},"layer_path":"layers/web.toml",)"
            R"("measurements":[],"min_assurance":"low","signal":"logs"})");
  // Each label is split at its first '='. So "a=b=c" gives key a with value "b=c", the later
  // "a=later" overwrites it, "=x" gives an empty key and "k=" an empty value.
  args.labels = {"a=b=c", "=x", "k=", "a=later"};
  args.change_set = "cs-1";
  args.measurements = {"cpu", "mem"};
  const auto body = connection::cloud_export_body(args);
  ASSERT_TRUE(body);
  EXPECT_EQ((*body)["labels"].dump(), R"({"":"x","a":"later","k":""})");
  EXPECT_EQ((*body)["change_set_id"], "cs-1");
  EXPECT_EQ((*body)["measurements"].dump(), R"(["cpu","mem"])");

  // A label with no '=' rejects the whole body, even after a valid label. This is a usage error
  // with exit 2.
  args.labels = {"ok=1", "bare"};
  const auto bad = connection::cloud_export_body(args);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().full_text(), "--label bare: expected KEY=VALUE");
  EXPECT_EQ(exit_code(bad.error()), 2);
}

TEST(CloudExport, MessageNamesTheStep) {
  EXPECT_EQ(connection::cloud_export_message(
                nlohmann::json::parse(R"({"step":"writer","secret":"w","change_set_id":"cs"})")),
            "drafted the writer Secret w in change set cs; merge it, then run cloud-export again "
            "for the next step");
  // A step other than the exact "writer" is described as a Route. Missing names and change sets
  // are shown as "-".
  EXPECT_EQ(connection::cloud_export_message(nlohmann::json::parse(R"({"step":"Writer"})")),
            "drafted the Route - in change set -; merge it, then run cloud-export again for the "
            "next step");
}

// Only a final ".csv" extension, in any letter case, selects text/csv. A bare ".csv" file name has
// no extension, and a byte outside ASCII breaks the match.
TEST(InventoryPush, ContentTypeFromTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"hosts.csv", "text/csv"},         {"hosts.CSV", "text/csv"},
      {"dir.x/h.CsV", "text/csv"},       {"hosts.csv.json", "application/json"},
      {".csv", "application/json"},      {"hosts", "application/json"},
      {"hosts.txt", "application/json"}, {"..", "application/json"},
      {"h.c\xffsv", "application/json"}, {"csv", "application/json"},
  };
  for (const auto& [file, type] : cases) {
    EXPECT_EQ(connection::inventory_content_type(file), type) << file;
  }
}

// A name containing "/" is looked up in the connector list. Only the first item whose string name
// equals the typed text exactly (no case folding, no trimming) counts. If that item's id is not a
// string, as for "us/web", nothing is found, and a later item of the same name ("second") is never
// used.
TEST(ResolveConnector, FirstOfTheExactNameDecides) {
  const std::string list =
      R"({"items":[{"name":7,"id":"n"},{"name":"eu/Web","id":"x"},{"name":"eu/web","id":"a/b"},
                   {"name":"eu/web","id":"second"},{"name":"us/web","id":5}]})";
  struct Case {
    const char* typed;
    std::optional<std::string> id;
  };
  const Case cases[] = {{"eu/web", "a/b"},
                        {"EU/web", std::nullopt},
                        {"us/web", std::nullopt},
                        {"eu/web ", std::nullopt}};
  for (const auto& c : cases) {
    Invocation run("connection");
    run.transport->answer(200, list);
    const auto id = connector::resolve_connector(run.c.ctx, c.typed);
    if (c.id) {
      EXPECT_EQ(id.value(), *c.id);
    } else {
      ASSERT_FALSE(id) << c.typed;
      EXPECT_EQ(id.error().full_text(), std::string("no connector ") + c.typed);
      EXPECT_EQ(exit_code(id.error()), 2);
    }
  }
  // Without "/" the text is the id: no request at all.
  Invocation direct("connection");
  EXPECT_EQ(connector::resolve_connector(direct.c.ctx, "eu web").value(), "eu web");
  EXPECT_TRUE(direct.transport->requests.empty());
  // The id is one path segment, so its "/" is encoded as %2F.
  EXPECT_EQ(*connector::connector_path("a/b"), "/api/v1/connectors/a%2Fb");

  Invocation no_items("connection");
  // An items member that is not an array makes the lookup fail.
  no_items.transport->answer(200, R"({"items":{}})");
  EXPECT_FALSE(connector::resolve_connector(no_items.c.ctx, "a/b"));
}

}  // namespace
}  // namespace ov
