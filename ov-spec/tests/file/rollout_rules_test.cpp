/*
 * Checks RolloutPolicy stages, bake times and guardrail ratios, then Placement label, grace and
 * spread. The helpers write only the fields a case sets and leave empty ones out.
 */
#include <gtest/gtest.h>

#include "checks.hpp"

namespace ov::spec::testing {
namespace {

TEST(RolloutRules, StagesBakeTimesAndGuardrails) {
  const auto policy = [](std::string stages, std::string guardrails = "") {
    return "[spec]\nappliesTo = {agentKinds = [\"telegraf\"]}\nstages = [" + stages + "]\n" +
           (guardrails.empty() ? "" : "guardrails = {" + guardrails + "}\n");
  };
  const auto stage = [](std::string name, std::string bake = "") {
    return "{name = \"" + name + "\", selector = {}" +
           (bake.empty() ? "" : ", bakeTime = \"" + bake + "\"") + "}";
  };
  const std::string range = "rollout.guardrail_range | guardrails are ratios between 0 and 1 | "
                            "spec.guardrails";
  // An empty stages list draws one finding whatever the guardrails. Each bad bakeTime is reported
  // once per stage, with no field path (shown as -), even when the text repeats. Duplicate stage
  // names pass. Ratio bounds are inclusive, so 0 and 1 pass while 1.0000001 and -0.1 fail.
  expect_findings(
      "RolloutPolicy",
      {
          {policy(""), {"rollout.no_stages | a RolloutPolicy needs at least one stage | spec.stages"}},
          {policy("", "minInSyncRatio = 0.5"),
           {"rollout.no_stages | a RolloutPolicy needs at least one stage | spec.stages"}},
          {policy(stage("a", "1h") + "," + stage("b", "5x")),
           {"spec.invalid_duration | invalid bakeTime \"5x\" | -"}},
          {policy(stage("a", "5x") + "," + stage("a", "5x") + "," + stage("c")),
           {"spec.invalid_duration | invalid bakeTime \"5x\" | -",
            "spec.invalid_duration | invalid bakeTime \"5x\" | -"}},
          {policy(stage("a") + "," + stage("a"), "minInSyncRatio = 0, maxNotReporting = 1"), {}},
          {policy(stage("a"), "minInSyncRatio = 1.5, maxHealthRegression = -0.1"), {range, range}},
          {policy(stage("a"), "maxNotReporting = 1.0000001"), {range}},
      });
}

TEST(PlacementRules, LabelGraceAndSpread) {
  const auto placement = [](std::string label, std::string rest = "") {
    return "[spec]\namong = {}\ncount = 0\nlabel = {" + label + "}\n" + rest;
  };
  const std::string count = "placement.label | label sets exactly one key | spec.label";
  // A label must set exactly one key, and a bad key adds its own finding beside the count. A value
  // with a newline is reported under its key, zone. Findings come in the order label, grace,
  // spread.
  expect_findings(
      "Placement",
      {
          {placement("zone = \"a\"", "grace = \"10m\"\nspread = \"topology.io/zone\"\n"), {}},
          {placement(""), {count}},
          {placement("zone = \"a\", \"a b\" = \"c\""),
           {count, "placement.label | invalid label \"a b\" | spec.label"}},
          {placement("zone = \"a\", rack = \"b\""), {count}},
          {placement("zone = \"a\\nb\""), {"placement.label | invalid label \"zone\" | spec.label"}},
          {placement("zone = \"a\"", "grace = \"ten\"\n"),
           {"spec.invalid_duration | invalid grace \"ten\" | spec.grace"}},
          {placement("zone = \"a\"", "spread = \"\"\n"),
           {"placement.spread | invalid spread key \"\" | spec.spread"}},
          {placement("", "grace = \"x\"\nspread = \"A\"\n"),
           {count, "spec.invalid_duration | invalid grace \"x\" | spec.grace",
            "placement.spread | invalid spread key \"A\" | spec.spread"}},
      });
}

}  // namespace
}  // namespace ov::spec::testing
