// Template uses, rollout and approval policies, placements and the template-part records.

#include <gtest/gtest.h>

#include "codec/read_helpers.hpp"

namespace ov::spec_codec::testing {
namespace {

using spec::Alert;
using spec::ApprovalPolicy;
using spec::ForEach;
using spec::Param;
using spec::Placement;
using spec::RolloutPolicy;
using spec::Stage;
using spec::Table;
using spec::Use;
using spec::UseDefaults;
using spec::Window;

TEST(RolloutRecords, AbsentKeysTakeTheirValues) {
  // A record may be given as an array of its fields in declaration order; an array that covers
  // every required field may leave trailing optional ones out, so ["t"] equals the object naming
  // only the template.
  EXPECT_EQ(read_ok<Use>(R"(["t"])"), read_ok<Use>(R"({"template": "t"})"));
  // appliesTo is read positionally too: its first element is the agentKinds list, and the repeated
  // kind is kept, in order.
  const auto policy =
      read_ok<RolloutPolicy>(R"({"appliesTo": [["vector", "vector"]], "stages": []})");
  EXPECT_EQ(policy.applies_to.agent_kinds,
            (std::vector{types::AgentKind::Vector, types::AgentKind::Vector}));
  // With no guardrails key, the policy's guardrails compare equal to a default-constructed
  // Guardrails.
  EXPECT_EQ(policy.guardrails, spec::Guardrails{});
  // An empty array and an empty object read to the same Guardrails, since neither supplies a
  // field.
  EXPECT_EQ(read_ok<RolloutPolicy>(
                R"({"appliesTo": {"agentKinds": []}, "stages": [], "guardrails": []})"),
            read_ok<RolloutPolicy>(
                R"({"appliesTo": {"agentKinds": []}, "stages": [], "guardrails": {}})"));
  // The second positional element is maxHealthRegression; the integer 1 reads into the floating
  // field as 1.0.
  EXPECT_EQ(read_ok<spec::Guardrails>("[0.5, 1, 0]").max_health_regression, 1.0);
  // An integer is accepted where a ratio is expected and compares equal to 1.0.
  EXPECT_EQ(read_ok<spec::Guardrails>(R"({"minInSyncRatio": 1})").min_in_sync_ratio, 1.0);

  // With only the required name and selector, a stage has no bake time, no windows and approval
  // off.
  const auto stage = read_ok<Stage>(R"({"name": "s", "selector": {}})");
  EXPECT_FALSE(stage.bake_time.has_value());
  EXPECT_TRUE(stage.windows.empty());
  EXPECT_FALSE(stage.approval);
  // requireExternalRef reads as false when only anyHost is given.
  const auto approval = read_ok<ApprovalPolicy>(R"({"anyHost": {}})");
  EXPECT_FALSE(approval.require_external_ref);
  // Positional placement runs among, count, spread, label; the fifth element, grace, is left out
  // and stays empty.
  const auto placement = read_ok<Placement>(R"([{}, 3, "zone", {"role": "x"}])");
  EXPECT_EQ(placement.count, 3u);
  EXPECT_FALSE(placement.grace.has_value());

  // default keeps the raw JSON value, here a list, and required reads as false when absent.
  const auto param = read_ok<Param>(R"({"type": "list", "default": ["a", "b"]})");
  EXPECT_EQ(param.default_value, json::parse(R"(["a", "b"])"));
  EXPECT_FALSE(param.required);
  // Positional alert: the fourth element is the for duration; labels, left out, come back empty.
  const auto alert = read_ok<Alert>(R"(["e", "a", "1m", "5m"])");
  EXPECT_EQ(alert.for_duration, "5m");
  EXPECT_TRUE(alert.labels.empty());
  // A one-element array supplies UseDefaults' first field, tags.
  EXPECT_EQ(read_ok<UseDefaults>(R"([{"a": "b"}])").tags.at("a"), "b");
}

// Paths print as "." at the root, as dotted keys inside tables and as [n] for sequence indexes; an
// array shorter than its required fields reports the record's full field count, so Window, which
// requires all 4, rejects a 3-element array.
TEST(RolloutRecords, FailuresWithTheirPaths) {
  // Variant and field names are matched case-sensitively: `Telegraf`, `List` and `AppliesTo` are
  // rejected, with the accepted spellings listed; selectors report their own messages, such as
  // "selector must be a table".
  const FailRow rows[] = {
      {outcome<Use>, "[]", ".", "invalid length 0, expected struct Use with 5 elements"},
      {outcome<Table<Use>>, R"({"web": {"template": "t", "tags": {"team": 5}}})", "web.tags.team",
       "invalid type: integer `5`, expected a string"},
      {outcome<Table<Use>>, R"({"web": {"template": "t", "with": "x"}})", "web.with",
       "invalid type: string \"x\", expected a map"},
      {outcome<RolloutPolicy>, R"({"appliesTo": {"agentKinds": []}})", ".",
       "missing field `stages`"},
      {outcome<RolloutPolicy>, "{}", ".", "missing field `appliesTo`"},
      {outcome<RolloutPolicy>, R"({"stages": "a", "appliesTo": "b"})", "appliesTo",
       "invalid type: string \"b\", expected struct AppliesTo"},
      {outcome<RolloutPolicy>,
       R"({"appliesTo": {"agentKinds": []}, "stages": [], "guardrails": 5})", "guardrails",
       "invalid type: integer `5`, expected struct Guardrails"},
      {outcome<RolloutPolicy>, R"({"appliesTo": {"agentKinds": ["Telegraf"]}, "stages": []})",
       "appliesTo.agentKinds[0]",
       "unknown variant `Telegraf`, expected one of `telegraf`, `elastic-agent`, `orvelle-agent`, "
       "`vector`, `logstash`, `alloy`"},
      {outcome<RolloutPolicy>, R"({"appliesTo": ["telegraf"], "stages": []})", "appliesTo[0]",
       "invalid type: string \"telegraf\", expected a sequence"},
      {outcome<RolloutPolicy>, R"({"AppliesTo": 1})", "AppliesTo",
       "unknown field `AppliesTo`, expected one of `appliesTo`, `stages`, `guardrails`"},
      {outcome<RolloutPolicy>,
       R"({"appliesTo": {"agentKinds": []}, "stages": [{"name": "a", "selector": {}}, {"selector": {}}]})",
       "stages[1]", "missing field `name`"},
      {outcome<RolloutPolicy>,
       R"({"appliesTo": [[]], "stages": [{"name": "a", "selector": {}, "windows": [[["mon"]], {"days": [5]}]}]})",
       "stages[0].windows[0]", "invalid length 1, expected struct Window with 4 elements"},
      {outcome<RolloutPolicy>,
       R"({"appliesTo": [[]], "stages": [{"name": "a", "selector": {}, "windows": [{"days": ["m"], "from": "", "to": "", "timeZone": ""}, {"days": [5]}]}]})",
       "stages[0].windows[1].days[0]", "invalid type: integer `5`, expected a string"},
      {outcome<RolloutPolicy>, R"({"appliesTo": [[]], "stages": {"name": "a"}})", "stages",
       "invalid type: map, expected a sequence"},
      {outcome<Stage>, R"({"name": "s"})", ".", "missing field `selector`"},
      {outcome<Stage>, "{}", ".", "missing field `name`"},
      {outcome<Stage>, R"(["s"])", ".", "invalid length 1, expected struct Stage with 5 elements"},
      {outcome<Stage>, R"({"name": "s", "selector": "env=prod"})", "selector",
       "selector must be a table"},
      {outcome<Stage>, R"({"name": "s", "selector": {"matchLabel": {}}})", "selector",
       "unknown selector field \"matchLabel\""},
      {outcome<Window>, R"({"days": [], "from": "", "to": ""})", ".", "missing field `timeZone`"},
      {outcome<Window>, R"([[], "", ""])", ".",
       "invalid length 3, expected struct Window with 4 elements"},
      {outcome<ApprovalPolicy>, R"({"anyHost": {}, "x": 1})", "x",
       "unknown field `x`, expected one of `anyHost`, `requireExternalRef`, `externalRefPattern`"},
      {outcome<Placement>, R"({"among": {}, "label": {}})", ".", "missing field `count`"},
      {outcome<Placement>, R"({"label": {}})", ".", "missing field `among`"},
      {outcome<Placement>, R"({"among": {}, "count": 1})", ".", "missing field `label`"},
      {outcome<Placement>, R"({"among": {}, "count": -1, "label": {}})", "count",
       "invalid value: integer `-1`, expected u32"},
      {outcome<Placement>, R"({"among": {}, "count": 2.5, "label": {}})", "count",
       "invalid type: floating point `2.5`, expected u32"},
      {outcome<Placement>, R"({"among": {}, "count": 1, "label": {"role": 1}})", "label.role",
       "invalid type: integer `1`, expected a string"},
      {outcome<Placement>, R"([{}, 1, "zone"])", ".",
       "invalid length 3, expected struct Placement with 5 elements"},
      {outcome<ForEach>, R"({"param": "p", "each": 1})", "each",
       "unknown field `each`, expected `param` or `tag`"},
      {outcome<Param>, "{}", ".", "missing field `type`"},
      {outcome<Param>, R"({"type": "List"})", "type",
       "unknown variant `List`, expected one of `string`, `integer`, `number`, `boolean`, "
       "`duration`, `list`, `table`, `secret`"},
      {outcome<Param>, R"({"type": "string", "required": "yes"})", "required",
       "invalid type: string \"yes\", expected a boolean"},
      {outcome<Table<Param>>, R"({"x": {"type": "string", "required": 5}})", "x.required",
       "invalid type: integer `5`, expected a boolean"},
      {outcome<Table<Alert>>, R"({"cpu": {"window": "1m", "for": "1m", "labels": {"team": 1}}})",
       "cpu.labels.team", "invalid type: integer `1`, expected a string"},
      {outcome<UseDefaults>, R"({"tags": {"team": 1}})", "tags.team",
       "invalid type: integer `1`, expected a string"},
  };
  // Each row's outcome must match both the printed path and the message exactly.
  run_fail_rows(rows);
}

TEST(SubTableEntries, PathsStartInsideTheTable) {
  // deserialize_uses reads a whole table of uses, so the path begins at the entry key web, with no
  // prefix naming the table itself.
  auto uses = deserialize_uses(json::parse(R"({"web": {"template": 5}})"));
  // ASSERT stops the test here, before error() is reached on a successful read.
  ASSERT_FALSE(uses.has_value());
  EXPECT_EQ(uses.error().text(), "web.template: invalid type: integer `5`, expected a string");
  // A key spelled "." prints the same as the root path, so the text carries no path prefix at all.
  auto tags = deserialize_tags_from_labels(json::parse(R"({".": 5})"));
  ASSERT_FALSE(tags.has_value());
  EXPECT_EQ(tags.error().text(), "invalid type: integer `5`, expected a string");
  // An empty key prints as an empty path, which still leaves the ": " separator in front of the
  // message.
  auto empty_key = deserialize_tags_from_labels(json::parse(R"({"": 5})"));
  EXPECT_EQ(empty_key.error().text(), ": invalid type: integer `5`, expected a string");
  // A list entry reports a bare index as its path, [1] for the second element.
  auto routes = deserialize_string_list(json::parse(R"(["a", 5])"));
  EXPECT_EQ(routes.error().text(), "[1]: invalid type: integer `5`, expected a string");
  // A scalar where the record is expected fails at the root, naming the expected struct with no
  // prefix.
  auto defaults = deserialize_use_defaults(json::parse("5"));
  EXPECT_EQ(defaults.error().text(), "invalid type: integer `5`, expected struct UseDefaults");
  // Positional form again: the second element fills tag, after param.
  auto for_each = deserialize_for_each(json::parse(R"(["p", "t"])"));
  ASSERT_TRUE(for_each.has_value());
  EXPECT_EQ(for_each->tag, "t");
}

}  // namespace
}  // namespace ov::spec_codec::testing
