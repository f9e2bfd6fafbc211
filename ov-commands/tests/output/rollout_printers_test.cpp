/*
 * Exercises the rollout printers: the rollout detail block with its stage table, the rollout list,
 * pin tables, target-set views and diffs, and the path and agent-kind helpers they use. Each
 * printer's table-mode output is compared verbatim. The degenerate cases show the fallback for
 * each missing field. Most fields print '-', but a number shown behind a prefix prints the literal
 * null.
 */
#include "ov/commands/output/rollout_printers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/capture.hpp"

namespace ov::output {
namespace {

using nlohmann::json;
using testing::printed_text;

TEST(RolloutPrinters, RolloutShowRich) {
  // Stage 0 has a float applied count and two guardrails, one within its threshold and one
  // breached. Stage 1 has a guardrail with only a threshold.
  const json rollout = json::parse(R"({"number": 7, "agent_kind": "telegraf", "state": "halted",
    "halt_reason": "guardrail", "from_revision": 10, "to_revision": 12, "change_sets": [3, 4],
    "policy": "default", "created_at": "2024-05-01T12:00:00.5Z", "created_by": "ann",
    "current_stage": 1, "stages": [
      {"idx": 0, "name": "canary", "state": "done", "agents_applied": 3.0, "agents_total": 5,
       "bake_time": "10m", "guardrails": [
         {"name": "error_rate", "value": 0.0123, "threshold": 0.05, "ok": true},
         {"name": "cpu", "value": 91, "threshold": 80, "ok": false}]},
      {"idx": 1, "name": "all", "state": "halted", "agents_applied": 1, "agents_total": 40,
       "guardrails": [{"threshold": 1}]}]})");
  // The rollout number gets an RO- prefix, change sets CS- and revisions r. The float count 3.0
  // shows as 0 in 0/5. Guardrail values print with two decimals (0.0123 as 0.01, 91 as 91.00),
  // while thresholds print as given. A false ok prints BREACHED. A guardrail without name, value
  // and ok prints a blank name, -/1 and ?.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_rollout_show(ctx, rollout); }),
            "rollout:     RO-7 telegraf\n"
            "state:       halted: guardrail\n"
            "revisions:   r10 → r12\n"
            "change sets: CS-3, CS-4\n"
            "policy:      default\n"
            "created:     2024-05-01T12:00:00Z by ann\n"
            "\n"
            "#  STAGE   STATE   APPLIED  BAKE  GUARDRAILS\n"
            "0  canary  done    0/5      10m   error_rate 0.01/0.05 ok; cpu 91.00/80 BREACHED\n"
            "1  all     halted  1/40     -      -/1 ?\n");
  // The list's STAGE column shows the name of the stage at current_stage, here index 1, "all".
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_rollouts(ctx, json{{"items", {rollout}}});
            }),
            "ROLLOUT  AGENT KIND  STATE   REVISIONS  STAGE  CREATED\n"
            "RO-7     telegraf    halted  r10 → r12  all    2024-05-01T12:00:00Z\n");
}

TEST(RolloutPrinters, RolloutDegenerate) {
  const json bare = json::parse(R"({"stages": [], "current_stage": -1})");
  // Without a number or revisions, the prefixed fields print RO-null and rnull, while plain text
  // fields print '-'.
  EXPECT_EQ(render_rollout_block(bare),
            "rollout:     RO-null -\n"
            "state:       -\n"
            "revisions:   rnull → rnull\n"
            "change sets: -\n"
            "policy:      -\n"
            "created:     - by -\n");
  // A current_stage past the end of stages gives '-' in the stage column, which is index 4 of the
  // row.
  EXPECT_EQ(rollout_row(json::parse(R"({"current_stage": 2, "stages": [{}, {}]})"))[4], "-");
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_rollout_state(ctx, json::object()); }),
            "RO-null: -\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_rollout_started(ctx, json::parse(R"({"number": 7, "agent_kind":
                "telegraf", "from_revision": 10, "to_revision": 12})"));
            }),
            "started RO-7 (telegraf) r10 → r12\n");
}

TEST(RolloutPrinters, Pins) {
  const json pins = json::parse(R"({"items": [
    {"id": "p1", "revision": 9, "agent_id": "ag-1", "agents": 1, "active_now": true,
     "starts_at": "2024-05-01T00:00:00Z"},
    {"id": "p2", "revision": 8, "agent_kinds": ["vector", "telegraf"],
     "selector": {"matchLabels": {}}, "agents": 12, "active_now": false, "reason": "freeze"},
    {"id": "p3", "agent_kinds": ["alloy"], "selector": {"matchLabels": {"env": "prod"}}}]})");
  // For a single-agent pin, TARGET is 'agent' plus the agent id. Otherwise it is the kinds joined
  // by commas, followed by '(all hosts)' for an empty matchLabels or by the compact selector JSON.
  // A missing revision prints rnull, and missing counts or active_now print '-'.
  EXPECT_EQ(
      printed_text([&](auto& ctx) { return print_pins(ctx, pins); }),
      "ID  REVISION  TARGET                                AGENTS  ACTIVE  FROM                "
      "  UNTIL  REASON\n"
      "p1  r9        agent ag-1                            1       yes     "
      "2024-05-01T00:00:00Z  -      -\n"
      "p2  r8        vector,telegraf (all hosts)           12      no      -                "
      "     -      freeze\n"
      "p3  rnull     alloy {\"matchLabels\":{\"env\":\"prod\"}}  -       -       -                "
      "     -      -\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              // The created line combines the id, the r-prefixed revision and the agent count.
              return print_pin_created(ctx, json{{"id", "p1"}, {"revision", 9}, {"agents", 3}});
            }),
            "pin p1 to r9: 3 agent(s)\n");
}

TEST(RolloutPrinters, TargetSets) {
  const json set = json::parse(R"({"name": "edge", "owner": "net", "source": "connection",
    "version": {"version": 4}, "total": 2, "uses": 1, "held_run": {"id": "r1"},
    "targets": [{"key": "k1", "address": "10.0.0.1", "attrs": {"zone": "a", "ß": "x"}},
                {"key": "k2", "name": "n2", "attrs": {"dc": "", "zone": 5}}]})");
  // The attribute columns are the sorted union of attribute names, upper-cased, so ß becomes SS.
  // The number 5 under zone prints '-', while an empty dc value stays blank. The absent connection
  // prints '-'.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_target_set_show(ctx, set, false); }),
            "name:       edge\n"
            "owner:      net\n"
            "source:     connection\n"
            "connection: -\n"
            "version:    4\n"
            "targets:    2\n"
            "uses:       1\n"
            "held run:   r1\n"
            "\n"
            "KEY  ADDRESS   NAME  DC  ZONE  SS\n"
            "k1   10.0.0.1  -     -   a     x\n"
            "k2   -         n2        -     -\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              // With the flag set, the block is version, targets and created. A set without
              // targets still prints the base KEY, ADDRESS and NAME header.
              return print_target_set_show(ctx, json{{"version", 3}, {"count", 0}}, true);
            }),
            "version: 3\ntargets: 0\ncreated: -\n\nKEY  ADDRESS  NAME\n");

  const json diff = json::parse(R"({"against": 3, "version": 4,
    "added": [{"key": "k3", "attrs": {"zone": "b"}}], "removed": [{"key": "k0"}],
    "changed": [{"before": {"key": "k1", "attrs": {"zone": "a"}},
                 "after": {"key": "k1", "attrs": {"zone": "c"}}}]})");
  // An added target is marked +, a removed one -, and a changed one ~, shown as before → after.
  // Attrs print as key=value, and a target without attrs prints '-'.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_target_diff(ctx, diff); }),
            "v3 → v4\n+ k3 zone=b\n- k0 -\n~ k1 zone=a → zone=c\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              // With no added, removed or changed members, only the version line prints.
              return print_target_diff(ctx, json{{"against", 1}, {"version", 2}});
            }),
            "v1 → v2\n");
}

TEST(RolloutPrinters, PathsAndAgentKinds) {
  // The name is component-encoded, so a space becomes %20 and + becomes %2B.
  EXPECT_EQ(*targets::target_set_path("edge sites+x"), "/api/v1/targets/edge%20sites%2Bx");
  // Kinds are deduplicated and sorted, and an entry without a kind adds nothing.
  EXPECT_EQ(preview::sorted_unique_agents(json::parse(
                R"([{"kind": "vector"}, {"kind": "telegraf"}, {"kind": "vector"}, {}])")),
            (std::set<std::string>{"telegraf", "vector"}));
}

}  // namespace
}  // namespace ov::output
