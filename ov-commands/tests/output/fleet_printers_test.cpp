/*
 * Checks the fleet printers that render agent lists, agent detail blocks, host views, placements,
 * summaries, pipelines, live component metrics and short confirmation messages. Most cases run a
 * printer through printed_text, which returns what reached standard output. CapturedContext(true)
 * selects JSON mode, where the printer emits the answer as pretty JSON instead of a table. The
 * shared rich_agent fixture mixes well-typed fields with odd ones, so one document exercises both
 * the normal rendering and the fallback rendering.
 */
#include "ov/commands/output/fleet_printers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/capture.hpp"

namespace ov::output {
namespace {

using nlohmann::json;
using testing::CapturedContext;
using testing::printed_text;

// The odd fields are an empty external id, a served hash that starts with a multibyte character, a
// non-integer applied revision and a null rollout id. Each shows a fallback or a truncation rule
// in the expected text.
const json rich_agent = json::parse(R"({
  "host_name": "web-1", "kind": "vector", "version": "0.40.1", "id": "ag-1", "external_id": "",
  "health": "degraded", "health_message": "sink slow", "sync": "out_of_sync",
  "sync_reason": "reload_failed", "desired": {"revision": 12, "hash": "0123456789abcdef"},
  "served": {"hash": "é123456789abcdef"}, "applied": {"revision": 1.5},
  "pending_approval": true, "quarantined": true, "quarantine_reason": "stolen key",
  "last_seen_at": "2024-05-01T14:00:00.1+02:00", "last_source_ip": "10.0.0.1",
  "pin_id": "pin-1", "rollout_id": null, "flags": {"debug": true}})");

TEST(FleetPrinters, AgentsTable) {
  // The second agent has only a host name, an empty sync reason, a negative desired revision and a
  // string pending_approval. Together these drive most columns to their fallbacks.
  const json answer = {{"items", {rich_agent, json::parse(R"({"host_name": "db-1",
    "sync_reason": "", "desired": {"revision": -3}, "pending_approval": "yes"})")}}};
  // Each column is padded to its widest cell plus two spaces. SYNC shows the reason in parentheses
  // even when it is empty, giving "- ()". A negative revision keeps its sign (r-3), and the float
  // applied revision shows '-'. FLAGS lists only markers whose value is boolean true, so the
  // string "yes" yields '-'.
  EXPECT_EQ(
      printed_text([&](auto& ctx) { return print_agents_list(ctx, answer); }),
      "HOST   KIND    VERSION  HEALTH    SYNC                         DESIRED  APPLIED  FLAGS\n"
      "web-1  vector  0.40.1   degraded  out_of_sync (reload_failed)  r12      -        "
      "pending-approval,quarantined\n"
      "db-1   -       -        -         - ()                         r-3      -        -\n");
  // A missing items member still prints the header row, with each column as wide as its title plus
  // two spaces.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_agents_list(ctx, json::object()); }),
            "HOST  KIND  VERSION  HEALTH  SYNC  DESIRED  APPLIED  FLAGS\n");
}

TEST(FleetPrinters, AgentBlock) {
  // An empty external id shows '-'. A hash is cut to twelve characters, counted as characters, so
  // the leading é survives whole. The timestamp is converted to UTC with its fraction dropped. A
  // non-integer applied revision shows '-', and each flag prints as key=yes.
  EXPECT_EQ(render_agent_block(rich_agent),
            "host:             web-1\n"
            "kind:             vector\n"
            "version:          0.40.1\n"
            "id:               ag-1\n"
            "external id:      -\n"
            "health:           degraded: sink slow\n"
            "sync:             out_of_sync (reload_failed)\n"
            "desired:          r12 0123456789ab\n"
            "served:           é123456789ab\n"
            "applied:          -\n"
            "assurance:        -\n"
            "identity:         -\n"
            "pending approval: yes\n"
            "quarantined:      yes: stolen key\n"
            "last seen:        2024-05-01T12:00:00Z\n"
            "source ip:        10.0.0.1\n"
            "pin:              pin-1\n"
            "flags:            debug=yes\n");
  const std::string bare = render_agent_block(json::object());
  // An empty agent still prints sixteen labelled lines, two fewer than the rich agent.
  EXPECT_EQ(std::count(bare.begin(), bare.end(), '\n'), 16);
  // A missing quarantined field reads as no, not '-'.
  EXPECT_NE(bare.find("quarantined:      no\n"), std::string::npos);
}

TEST(FleetPrinters, HostShow) {
  const json host = json::parse(R"({"name": "web-1", "kind": "vm", "availability": "available",
    "last_seen_at": "2024-05-01T12:00:00Z",
    "label_sources": [{"key": "env", "value": "prod", "source": "inventory", "effective": true}],
    "agents": [{"host_name": "web-1", "kind": "telegraf"}]})");
  const json files = json::parse(R"({"items": [{"path": "layers/a.toml", "kind": "Layer",
    "agent_kind": "telegraf", "precedence": 100}]})");
  // The host view prints its key/value header first. The labels, agents and matching spec object
  // tables follow, each indented and preceded by a blank line. The absent owner prints '-'.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_host_show(ctx, host, files); }),
            "name:         web-1\n"
            "kind:         vm\n"
            "availability: available\n"
            "owner:        -\n"
            "last seen:    2024-05-01T12:00:00Z\n"
            "\nlabels:\n"
            "  KEY  VALUE  SOURCE     EFFECTIVE\n"
            "  env  prod   inventory  yes\n"
            "\nagents:\n"
            "  HOST   KIND      VERSION  HEALTH  SYNC  DESIRED  APPLIED  FLAGS\n"
            "  web-1  telegraf  -        -       -     -        -        -\n"
            "\nmatching spec objects:\n"
            "  PATH           KIND   AGENT KIND  PRECEDENCE\n"
            "  layers/a.toml  Layer  telegraf    100\n");
  CapturedContext js(true);
  ASSERT_TRUE(print_host_show(js.ctx, json{{"name", "h"}}, files));
  // In JSON mode only the host document is printed, and nothing from the files answer appears.
  EXPECT_EQ(js.out, "{\n  \"name\": \"h\"\n}\n");
}

TEST(FleetPrinters, PlacementsAndSummaries) {
  const json placements = json::parse(R"({"items": [
    {"name": "p1", "owner": "ops", "label": "zone", "groups": [
      {"spread_value": "a", "count": 3, "hosts": ["h1", "h2"]},
      {"spread_value": "b", "count": 3, "hosts": ["h1", "h2", "h3", "h4"]},
      {"spread_value": "c", "hosts": ["h1", "h2"]}]},
    {"name": "p2", "groups": []}]})");
  // PICKED is the hosts found over the requested count, and SHORTFALL is the missing amount,
  // floored at zero. Group a has 2 of 3, so its shortfall is 1. Group b has 4 of 3, so 0. Group c
  // has no count and reads 2/0. A placement with no groups adds no rows.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_placements(ctx, placements); }),
            "PLACEMENT  OWNER  LABEL  SPREAD  PICKED  SHORTFALL  HOSTS\n"
            "p1         ops    zone   a       2/3     1          h1,h2\n"
            "p1         ops    zone   b       4/3     0          h1,h2,h3,h4\n"
            "p1         ops    zone   c       2/0     0          h1,h2\n");

  const json summary = json::parse(R"({"groups": [{"key": {"owner": "ops", "stage": "prod"},
    "count": 4}, {"key": {"owner": "web"}, "count": 1}], "total": 5})");
  const std::vector<std::string> keys = {"owner", "stage"};
  // The key columns follow the order of the keys argument. A group that lacks a key prints '-',
  // and the total line follows the table.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_agents_summary(ctx, summary, keys); }),
            "OWNER  STAGE  AGENTS\nops    prod   4\nweb    -      1\ntotal: 5\n");

  const json pipelines = json::parse(R"({"items": [{"agent": {"host_name": "h", "kind": "vector",
    "health": "ok"}, "value": 1.5, "component_id": "in"}], "history_status": "ok", "total": 1})");
  // The value 1.5 prints as given, and the footer joins the history status with the agent total.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_agents_pipelines(ctx, pipelines); }),
            "HOST  KIND    HEALTH  VALUE  COMPONENT\nh     vector  ok      1.5    in\n"
            "history: ok, agents: 1\n");
}

TEST(FleetPrinters, PipelineAndLive) {
  const json pipeline = json::parse(R"({"artifact_hash": "abc", "latest_sample_at":
    "2024-05-01T12:00:00.123Z", "topology": {"components": [{"id": "in", "section": "sources",
    "component_type": "file"}], "edges": [{"source": "in", "target": "out"}]}})");
  // Missing history, instance and edge output fields print '-'. The sample timestamp is printed
  // with its millisecond fraction kept.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_agent_pipeline(ctx, pipeline); }),
            "artifact:      abc\n"
            "history:       -\n"
            "latest sample: 2024-05-01T12:00:00.123Z\n"
            "ID  SECTION  TYPE  INSTANCE\n"
            "in  sources  file  -\n"
            "\nedges:\n"
            "SOURCE  OUTPUT  TARGET\n"
            "in      -       out\n");
  const json live = json::parse(R"({"state": "ok", "result": {"version": "0.40", "components": [
    {"component_id": "in", "on_type": "file", "metrics": {"received_events_total": 7},
     "outputs": [{"output_id": "out", "sent_events_total": 5}, {"output_id": "dlq"}]},
    {"component_id": "x"}]}})");
  // RECEIVED comes from received_events_total in metrics. SENT is '-' here, because the component
  // has no sent_events_total in its own metrics. OUTPUTS lists each output id with its sent count,
  // or null when the count is absent. A component with only an id shows '-' in every other column.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_agent_live(ctx, live); }),
            "state:   ok\n"
            "version: 0.40\n"
            "error:   -\n"
            "ID  TYPE  RECEIVED  SENT  OUTPUTS\n"
            "in  file  7         -     out=5 dlq=null\n"
            "x   -     -         -     -\n");
}

TEST(FleetPrinters, MessagesAndLists) {
  EXPECT_EQ(printed_text([&](auto& ctx) {
              // Only string entries of hosts are counted and listed, so the number 3 is dropped
              // and the count is 2.
              return print_host_owner_changed(ctx, json::parse(R"({"hosts": ["a", 3, "b"]})"));
            }),
            "owner changed on 2 host(s)\n  a\n  b\n");
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_host_owner_changed(ctx, json::object()); }),
            "owner changed on 0 host(s)\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_agent_config(ctx, json{{"content", "[agent]\ninterval = 1"}});
            }),
            "[agent]\ninterval = 1");
  // Missing content prints nothing, not even a newline.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_agent_config(ctx, json::object()); }), "");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_file_written(ctx, json{{"file", "d.zip"}});
            }),
            "wrote d.zip (null bytes)\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_diagnostics_requested(ctx, json{{"id", "a1"}}, "web 1");
            }),
            "requested diagnostics a1 from web 1\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_host_labels(ctx, json::parse(R"({"name": "h", "labels": {"a": "1"}})"));
            }),
            "h: a=1\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              // A numeric id is printed without quotes.
              return print_agent_action_queued(ctx, json{{"type", "reload"}, {"id", 4}});
            }),
            "queued reload action 4\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_agent_logs(ctx, json::parse(R"({"items": [{"ts":
                "2024-05-01T12:00:00.5+02:00", "level": "warn", "message": "m"}]})"));
            }),
            "TIME                         LEVEL  SOURCE  INSTANCE  MESSAGE\n"
            "2024-05-01T12:00:00.5+02:00  warn   -       -         m\n");
}

TEST(FleetPrinters, FilterAgentsByKind) {
  std::vector<json> agents = {json{{"kind", "vector"}}, json{{"kind", "telegraf"}}, json(3),
                              json{{"kind", "vector"}, {"id", 2}}};
  // Only objects whose kind matches are kept, so the non-object element 3 is dropped. Order is
  // kept, so the second match is the entry with id 2.
  const auto vectors = fleet::filter_agents_by_kind(agents, types::AgentKind::Vector);
  ASSERT_EQ(vectors.size(), 2u);
  EXPECT_EQ(vectors[1]["id"], 2);
  // With no kind given, every element is kept, including the non-object.
  EXPECT_EQ(fleet::filter_agents_by_kind(agents, std::nullopt).size(), 4u);
  // Each element that has a kind contributes it, in order and with duplicates kept.
  EXPECT_EQ(collect_with_kind(json(agents)),
            (std::vector<std::string>{"vector", "telegraf", "vector"}));
}

}  // namespace
}  // namespace ov::output
