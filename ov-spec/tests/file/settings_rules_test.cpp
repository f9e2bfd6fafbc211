/*
 * Checks Settings sections. Each case writes a body under [spec] into settings/<section>.toml, and
 * the expected findings show that the rules applied depend on the section, from agent poll and tap
 * limits to retention durations and alerting label lists. The file ends with direct calls to
 * objects::is_label_name.
 */
#include <gtest/gtest.h>

#include "checks.hpp"
#include "ov/spec/field_rules.hpp"

namespace ov::spec::testing {
namespace {

using Findings = std::vector<std::string>;

// The section word serves as both the file stem and metadata.name, so each call builds one
// Settings object for that section.
Findings settings(std::string section, std::string body) {
  return findings_at("settings/" + section + ".toml",
                     object_text("Settings", "[spec]\n" + body,
                                 "name = \"" + section + "\"\nowner = \"team\"\n"));
}

std::string bad_duration(std::string text, std::string path) {
  return "spec.invalid_duration | invalid duration \"" + text + "\" | spec." + path;
}

TEST(SettingsRules, AgentSections) {
  struct Case {
    std::string section;
    std::string body;
    Findings want;
  };
  const std::string poll =
      "alloy.poll_interval | pollInterval must be 10s or more (Alloy's minimum poll_frequency) | "
      "spec.pollInterval";
  const std::vector<Case> cases = {
      {"telegraf", "watchInterval = \"30s\"\nheartbeat = {interval = \"1m\"}\n", {}},
      {"telegraf", "heartbeat = {}\n", {}},
      {"telegraf",
       "watchInterval = \"x\"\nheartbeat = {interval = \"y\"}\ntap = {maxSeconds = 0}\n",
       {"telegraf.tap_seconds | tap.maxSeconds must be 1 to 300 | spec.tap.maxSeconds",
        bad_duration("x", "watchInterval"), bad_duration("y", "heartbeat.interval")}},
      {"vector", "pollInterval = \"\"\ntap = {maxEvents = 501, redact = [\"\", \"\"]}\n",
       {"vector.tap_events | tap.maxEvents must be 1 to 500 | spec.tap.maxEvents",
        "vector.tap_redact | tap.redact holds non-empty keys | spec.tap.redact",
        bad_duration("", "pollInterval")}},
      {"logstash", "pollInterval = \"5s\"\nheartbeat = {interval = \"5\"}\n",
       {bad_duration("5", "heartbeat.interval")}},
      {"elastic-agent", "pollTimeout = \"1h\"\nupgradeSourceUri = \"https://\"\n", {}},
      {"elastic-agent", "pollTimeout = \"h\"\nupgradeSourceUri = \"HTTPS://a\"\n",
       {bad_duration("h", "pollTimeout"),
        "settings.upgrade_source | upgradeSourceUri \"HTTPS://a\" is not an https:// URL | "
        "spec.upgradeSourceUri"}},
      {"elastic-agent", "upgradeSourceUri = \"http://a\"\n",
       {"settings.upgrade_source | upgradeSourceUri \"http://a\" is not an https:// URL | "
        "spec.upgradeSourceUri"}},
      {"alloy", "pollInterval = \"10s\"\n", {}},
      {"alloy", "pollInterval = \"9s\"\n", {poll}},
      {"alloy", "pollInterval = \"9500ms\"\n", {poll}},
      {"alloy", "pollInterval = \"soon\"\ntap = {maxSeconds = 301}\n",
       {"alloy.tap_seconds | tap.maxSeconds must be 1 to 300 | spec.tap.maxSeconds",
        bad_duration("soon", "pollInterval")}},
  };
  for (const auto& c : cases) EXPECT_EQ(settings(c.section, c.body), c.want) << c.body;
}

TEST(SettingsRules, RetentionAndSectionsWithoutRules) {
  const std::string silent = "settings.silent_agents | silentAgents ";
  // The silentAgents floor is one day: 86399s, one second short, is refused.
  EXPECT_EQ(settings("retention", "silentAgents = \"1d\"\nstatusEvents = \"30d\"\n"), Findings{});
  EXPECT_EQ(settings("retention", "silentAgents = \"86399s\"\n"),
            Findings{silent + "\"86399s\" is shorter than 1d | spec.silentAgents"});
  // With every retention value unparsable, the expected order differs from the order written,
  // which pins the checker's own order.
  EXPECT_EQ(settings("retention", "diagnostics = \"a\"\nsilentAgents = \"b\"\nagentLogs = \"c\"\n"
                                  "statusEvents = \"d\"\nsecretDeliveries = \"e\"\n"
                                  "artifactsUnreferenced = \"f\"\n"),
            (Findings{bad_duration("d", "statusEvents"), bad_duration("c", "agentLogs"),
                      bad_duration("e", "secretDeliveries"),
                      bad_duration("f", "artifactsUnreferenced"),
                      bad_duration("b", "silentAgents"), bad_duration("a", "diagnostics")}));
  EXPECT_EQ(settings("tests", "failedRunsKept = 0\n"), Findings{});
  EXPECT_EQ(settings("usage", ""), Findings{});
  EXPECT_EQ(settings("assistant", "mcp = true\n"), Findings{});
}

TEST(SettingsRules, AlertingLabelLists) {
  const auto name = [](std::string n) {
    return "settings.alerting | \"" + n + "\" is not a label name | spec";
  };
  const std::string distinct = "settings.alerting | labels must be distinct | spec.labels";
  // Names may start with one underscore but not two, so __x is refused while _ and _a1 pass. Three
  // copies of a draw a single distinct finding, but each bad name is reported every time it
  // appears, under the bare path spec. Name findings follow labels, requiredTags, requiredAnyTags,
  // forbiddenTags, forbiddenAlertLabels.
  EXPECT_EQ(settings("alerting", "labels = [\"_\", \"team\", \"_a1\"]\nrequiredTags = [\"A\"]\n"),
            Findings{});
  EXPECT_EQ(settings("alerting", "labels = [\"a\", \"a\", \"a\", \"__x\"]\n"
                                 "forbiddenAlertLabels = [\"1a\"]\nrequiredTags = [\"\"]\n"
                                 "requiredAnyTags = [\"a-b\"]\nforbiddenTags = [\"\u00e9\"]\n"),
            (Findings{distinct, name("__x"), name(""), name("a-b"), name("\u00e9"), name("1a")}));
  EXPECT_EQ(settings("alerting", "labels = [\"__x\", \"__x\"]\n"),
            (Findings{distinct, name("__x"), name("__x")}));
}

// A leading digit, a $ or an empty string is refused, and so is __, even though _ alone passes.
TEST(LabelName, Rule) {
  EXPECT_TRUE(objects::is_label_name("_"));
  EXPECT_TRUE(objects::is_label_name("Ab_9"));
  EXPECT_FALSE(objects::is_label_name(""));
  EXPECT_FALSE(objects::is_label_name("__"));
  EXPECT_FALSE(objects::is_label_name("9a"));
  EXPECT_FALSE(objects::is_label_name("a$"));
}

}  // namespace
}  // namespace ov::spec::testing
