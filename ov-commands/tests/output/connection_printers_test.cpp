/*
 * Checks the connection, secret, connector and environment printers, plus small helpers: path
 * building, newline trimming, parameter text and a CSV reader for enrichment rows. Show printers
 * are compared as exact text or by searching for section headers. List printers derive columns
 * such as held, ready and last run from nested objects. The CSV reader keeps state: csv_row_state
 * parses the header, and each enrichment_csv_row call yields the next record.
 */
#include "ov/commands/output/connection_printers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/capture.hpp"

namespace ov::output {
namespace {

using nlohmann::json;
using testing::printed_text;

TEST(ConnectionPrinters, ShowWithHeldAndLastRun) {
  const json answer = json::parse(R"({"name": "cmdb", "kind": "servicenow",
    "config": {"url": "https://x", "table": "cmdb_ci"}, "credential_set": true,
    "label_keys": ["env", "dc"], "limits": {}, "enabled": true,
    "held_run": {"id": "r2", "state": "held"}, "last_run": {"id": "r1", "state": "applied"}})");
  const std::string text =
      printed_text([&](auto& ctx) { return print_connection_show(ctx, answer); });
  // Config and limits print as compact JSON with sorted keys, credential_set true prints as set,
  // and label keys are joined with commas.
  EXPECT_EQ(text.substr(0, text.find("\nheld run:")),
            "connection: cmdb\n"
            "kind:       servicenow\n"
            "config:     {\"table\":\"cmdb_ci\",\"url\":\"https://x\"}\n"
            "credential: set\n"
            "label keys: env,dc\n"
            "limits:     {}\n"
            "enabled:    yes\n");
  EXPECT_NE(text.find("\nheld run:\nrun:      r2\n"), std::string::npos);
  EXPECT_NE(text.find("\nlast run:\nrun:      r1\n"), std::string::npos);

  json same = answer;
  // When the last run has the held run's id, the last run section is left out, so one run is not
  // shown twice.
  same["last_run"]["id"] = "r2";
  const std::string once =
      printed_text([&](auto& ctx) { return print_connection_show(ctx, same); });
  EXPECT_EQ(once.find("last run:"), std::string::npos);

  // Ids of different kinds are different runs, though nlohmann calls 1 and 1.0 equal.
  json numeric = answer;
  numeric["held_run"]["id"] = 1;
  numeric["last_run"]["id"] = 1.0;
  const std::string both =
      printed_text([&](auto& ctx) { return print_connection_show(ctx, numeric); });
  EXPECT_NE(both.find("last run:"), std::string::npos);

  const std::string bare =
      printed_text([&](auto& ctx) { return print_connection_show(ctx, json::object()); });
  // With nothing set, config and limits print null. A missing credential_set prints an en dash
  // rather than a hyphen, and no run sections appear.
  EXPECT_EQ(bare,
            "connection: -\nkind:       -\nconfig:     null\ncredential: –\nlabel keys: -\n"
            "limits:     null\nenabled:    -\n");
}

TEST(ConnectionPrinters, DerivedLists) {
  const json connections = json::parse(R"({"items": [
    {"name": "a", "kind": "csv", "enabled": false, "last_run": {"state": "applied"},
     "held_run": {"id": "x"}},
    {"name": "b", "held_run": null, "last_run": {}}]})");
  // HELD is yes for a held_run object and no for null. LAST RUN shows the nested state, or a dash
  // for an empty object.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_connection_list(ctx, connections); }),
            "NAME  KIND  KEYS  ENABLED  LAST RUN  HELD\n"
            "a     csv   -     no       applied   yes\n"
            "b     -     -     -        -         no\n");

  const json workloads = json::parse(R"({"items": [
    {"name": "w1", "state": "ready", "status": {"ready_replicas": 2, "replicas": 3},
     "desired": {"spec": {"version": "1.2"}}, "applied": true},
    {"name": "w2", "reason": null}]})");
  // READY is ready_replicas/replicas from status, with each defaulting to 0, so a workload without
  // status shows 0/0. VERSION comes from desired.spec.version.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_connector_workloads(ctx, workloads); }),
            "NAME  STATE  REASON  VERSION  APPLIED  READY  REMOVED\n"
            "w1    ready  -       1.2      yes      2/3    -\n"
            "w2    -      -       -        -        0/0    -\n");

  const json runs = json::parse(R"({"items": [{"id": "r1", "effect": {"hosts_changed": 2,
    "agents_changed": 5}, "exceeded": ["hosts"], "created_at": "2024-05-01T00:00:00.000Z"}]})");
  // HOSTS and AGENTS come from the run's effect, and the creation time drops its zero
  // milliseconds.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_connection_runs(ctx, runs); }),
            "ID  TRIGGER  STATE  HOSTS  AGENTS  EXCEEDED  CREATED\n"
            "r1  -        -      2      5       hosts     2024-05-01T00:00:00Z\n");

  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_secret_list(ctx, json::parse(R"({"items": [{"name": "db",
                "referenced_by": {"spec_objects": ["a", "b"], "agents": 4}}]})"));
            }),
            "NAME  OWNER  CURRENT  MIN ASSURANCE  SPEC REFS  AGENTS\n"
            "db    -      -        -              a,b        4\n");
}

TEST(ConnectionPrinters, SecretAndConnectorShow) {
  EXPECT_EQ(printed_text([&](auto& ctx) {
              // The grant prints as key=value with list values comma-joined, and each version
              // becomes a row of the table after a blank line.
              return print_secret_show(ctx, json::parse(R"({"name": "db", "grant": {"teams":
                ["ops"]}, "versions": [{"version": 2, "state": "current", "created_by": "ann",
                "created_at": "2024-05-01T00:00:00Z"}]})"));
            }),
            "name:            db\n"
            "owner:           -\n"
            "description:     -\n"
            "min assurance:   -\n"
            "grant:           teams=ops\n"
            "current version: -\n"
            "referenced by:   -\n"
            "agents:          -\n"
            "\n"
            "VERSION  STATE    BY   AT                    COMMENT\n"
            "2        current  ann  2024-05-01T00:00:00Z  -\n");
  EXPECT_EQ(
      printed_text([&](auto& ctx) {
        // Last seen keeps its fractional second as given, PODS is the length of the pods array,
        // and the instances table prints its header with no rows.
        return print_connector_show(ctx, json::parse(R"({"name": "k8s", "online": true,
                "last_seen_at": "2024-05-01T00:00:00.5Z", "conditions": [],
                "workloads": [{"name": "w", "pods": [{}, {}], "managed": true}]})"));
      }),
      "name:      k8s\nid:        -\nonline:    yes\nversion:   -\nplatform:  -\n"
      "assurance: -\nlast seen: 2024-05-01T00:00:00.5Z\n"
      "\nworkloads:\nNAME  MANAGED  REPLICAS  READY  PODS\nw     yes      -         -      2\n"
      "\ninstances:\nHOST  WORKLOAD  HEALTH  SYNC  VERSION  FLAGS\n");
}

TEST(ConnectionPrinters, EnvironmentShow) {
  const json env = json::parse(R"({"name": "prod", "values": {"region": "eu",
    "relay": {"secretRef": "mail-relay"}, "n": [1, 2]},
    "runners": [{"host": "r1", "agent_id": "a1", "browser": {"product": "chrome", "version": "126",
      "available": true}, "labels": {"pool": "x"}}]})");
  // Values are sorted by key and printed as compact JSON, except a secretRef object, which shows
  // as Secret plus the reference name. The browser column joins product and version.
  EXPECT_EQ(print_environment_show(env),
            "name:     prod\nowner:    -\npath:     -\nrevision: -\nselector: -\nsuites:   -\n"
            "monitors: -\ntests:    -\n"
            "\nvalues:\n"
            "  n      [1,2]\n"
            "  region \"eu\"\n"
            "  relay  Secret mail-relay\n"
            "\n"
            "RUNNER  AGENT  BROWSER     LABELS\n"
            "r1      a1     chrome 126  pool=x\n");
  // With no runners, a line saying no online runner matches replaces the table.
  EXPECT_TRUE(print_environment_show(json::object())
                  .ends_with("tests:    -\n\nno online runner matches its selector\n"));

  const struct {
    const char* browser;
    const char* want;
  } cases[] = {
      {R"({"product": "chrome", "version": "126", "available": false})",
       "chrome 126 (not available)"},
      {R"({"available": true})", "available"},
      {R"({})", "-"},
      {R"({"product": "firefox", "available": "yes"})", "firefox (not available)"},
  };
  // Only a boolean true counts as available, so the string yes reads as not available. With no
  // product, the text is just available or a dash.
  for (const auto& k : cases)
    EXPECT_EQ(browser_availability_text(json::parse(k.browser)), k.want) << k.browser;
}

TEST(ConnectionPrinters, SmallBuilders) {
  // The name is percent-encoded, so a space becomes %20 and a plus becomes %2B.
  EXPECT_EQ(*connection::connection_path("a b+c"), "/api/v1/connections/a%20b%2Bc");
  // Exactly one trailing line ending, CRLF or LF, is removed, so a doubled newline keeps one.
  EXPECT_EQ(secret::trim_trailing_newline("v\r\n"), "v");
  EXPECT_EQ(secret::trim_trailing_newline("v\n\n"), "v\n");
  EXPECT_EQ(secret::trim_trailing_newline("v"), "v");
  // A secretRef value prints as secret: plus its name, and true prints as yes.
  EXPECT_EQ(param_entry_text("p", json::parse(R"({"secretRef": "s"})")), "p=secret:s");
  EXPECT_EQ(param_entry_text("p", json(true)), "p=yes");
  EXPECT_EQ(printed_text(
                [&](auto& ctx) { return print_secret_staged(ctx, json::object(), "db", "CS-4"); }),
            "db: value staged in CS-4; its merge writes it\n");
}

TEST(ConnectionPrinters, EnrichmentCsvRows) {
  // Header and row cells are trimmed of spaces and carriage returns, and blank lines are skipped.
  // The third record has two cells for three columns and is reported as row 4.
  auto state = tools::csv_row_state("\n host , zone,n\r\nh1,a,1\n\n h2 ,b ,2\nh3,c\n");
  EXPECT_EQ(state.header, (std::vector<std::string>{"host", "zone", "n"}));
  auto r1 = tools::enrichment_csv_row(state);
  ASSERT_TRUE(r1 && *r1);
  EXPECT_EQ(**r1, (std::map<std::string, std::string>{{"host", "h1"}, {"n", "1"}, {"zone", "a"}}));
  auto r2 = tools::enrichment_csv_row(state);
  ASSERT_TRUE(r2 && *r2);
  EXPECT_EQ((**r2).at("host"), "h2");
  auto r3 = tools::enrichment_csv_row(state);
  ASSERT_FALSE(r3);
  EXPECT_EQ(r3.error().full_text(), "row 4: 2 cells for 3 columns");

  // With a duplicate column name the later cell wins. Once the rows run out, the call succeeds
  // with an empty result.
  auto dup = tools::csv_row_state("a,a\n1,2\n");
  auto d = tools::enrichment_csv_row(dup);
  EXPECT_EQ((**d).at("a"), "2");
  EXPECT_FALSE(*tools::enrichment_csv_row(dup));
}

}  // namespace
}  // namespace ov::output
