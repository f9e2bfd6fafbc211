// The ten Settings sections with their heartbeat, tap and telemetry records.

#include <gtest/gtest.h>

#include "codec/read_helpers.hpp"

namespace ov::spec_codec::testing {
namespace {

using namespace spec;

// An empty input, whether an empty table or an empty array, yields the default record. The rest
// shows each field's value when its key is absent.
TEST(SettingsRecords, AbsentKeysTakeTheirValues) {
  EXPECT_EQ(read_ok<TelegrafSettings>("{}"), TelegrafSettings{});
  EXPECT_EQ(read_ok<LogstashSettings>("[]"), LogstashSettings{});
  // Tap starts disabled while agent telemetry starts enabled, and telemetry stays enabled when
  // only a selector is given.
  EXPECT_FALSE(read_ok<Tap>("{}").enabled);
  EXPECT_TRUE(read_ok<AgentTelemetry>("[]").enabled);
  const auto telemetry = read_ok<AgentTelemetry>(R"({"selector": {"matchLabels": {"a": "b"}}})");
  EXPECT_TRUE(telemetry.enabled);
  EXPECT_TRUE(telemetry.selector.has_value());
  // An empty heartbeat table equals the default Heartbeat, and the other Alloy fields stay off or
  // unset.
  const auto alloy = read_ok<AlloySettings>(R"({"heartbeat": {}})");
  EXPECT_FALSE(alloy.community_components);
  EXPECT_FALSE(alloy.stability_level.has_value());
  EXPECT_EQ(alloy.heartbeat, Heartbeat{});
  // An explicit zero is kept rather than treated as absent, while the omitted failedRunsKept stays
  // empty.
  const auto tests = read_ok<TestSettings>(R"({"suiteRunsKept": 0})");
  EXPECT_EQ(tests.suite_runs_kept, 0u);
  EXPECT_FALSE(tests.failed_runs_kept.has_value());
  // Duplicate labels are kept as two entries, and a retention value such as "soon" is accepted as
  // a plain string.
  EXPECT_EQ(read_ok<AlertingSettings>(R"({"labels": ["a", "a"]})").labels.size(), 2u);
  EXPECT_EQ(read_ok<RetentionSettings>(R"({"diagnostics": "soon"})").diagnostics, "soon");
  // hostTag reads both as a bare variant name and as a one-key table whose value is null.
  EXPECT_EQ(read_ok<TelegrafSettings>(R"({"hostTag": "agent"})").host_tag, HostTag::agent);
  EXPECT_EQ(read_ok<TelegrafSettings>(R"({"hostTag": {"lowercase": null}})").host_tag,
            HostTag::lowercase);
}

// Each row pairs a reader with its input, the path of the offending field and the message expected
// there. Names are case-sensitive, so maxevents, Agent and SilentAgents are refused. A variant's
// payload gets its own path segment, as in hostTag.lowercase, and a sequence element gets an
// index, as in metricLabels[1]. -5 fails u32 by range and 1.5 by type. Heartbeat fields differ by
// section: Telegraf allows interval, logLevel and logLimit, Logstash allows interval and caFile.
TEST(SettingsRecords, FailuresWithTheirPaths) {
  const FailRow rows[] = {
      {outcome<TelegrafSettings>, R"({"tap": {"enabled": true, "maxSeconds": -5}})",
       "tap.maxSeconds", "invalid value: integer `-5`, expected u32"},
      {outcome<TelegrafSettings>, R"({"tap": {"maxevents": 1}})", "tap.maxevents",
       "unknown field `maxevents`, expected one of `enabled`, `maxSeconds`, `maxEvents`, `redact`"},
      {outcome<TelegrafSettings>, R"({"hostTag": "Agent"})", "hostTag",
       "unknown variant `Agent`, expected one of `lowercase`, `inventory`, `agent`"},
      {outcome<TelegrafSettings>, R"({"hostTag": {"lowercase": 1}})", "hostTag.lowercase",
       "invalid type: integer `1`, expected unit"},
      {outcome<TelegrafSettings>, R"({"hostTag": {"upper": 1}})", "hostTag",
       "unknown variant `upper`, expected one of `lowercase`, `inventory`, `agent`"},
      {outcome<TelegrafSettings>, R"({"watchInterval": 10})", "watchInterval",
       "invalid type: integer `10`, expected a string"},
      {outcome<TelegrafSettings>, R"({"status": "x"})", "status",
       "invalid type: string \"x\", expected struct HeartbeatStatus"},
      {outcome<TelegrafSettings>, R"({"heartbeat": {"caFile": "x"}})", "heartbeat.caFile",
       "unknown field `caFile`, expected one of `interval`, `logLevel`, `logLimit`"},
      {outcome<TelegrafSettings>, R"({"heartbeat": {"logLimit": 1.5}})", "heartbeat.logLimit",
       "invalid type: floating point `1.5`, expected u32"},
      {outcome<ElasticSettings>, R"({"tap": {}})", "tap",
       "unknown field `tap`, expected one of `pollTimeout`, `projectedLabels`, `upgradeSourceUri`"},
      {outcome<VectorSettings>, R"({"tags": []})", "tags",
       "unknown field `tags`, expected one of `pollInterval`, `heartbeat`, `projectedLabels`, "
       "`telemetry`, `tap`"},
      {outcome<LogstashSettings>, R"({"heartbeat": {"logLevel": "x"}})", "heartbeat.logLevel",
       "unknown field `logLevel`, expected `interval` or `caFile`"},
      {outcome<AlloySettings>, R"({"stabilityLevel": "Experimental"})", "stabilityLevel",
       "unknown variant `Experimental`, expected one of `experimental`, `public-preview`, "
       "`generally-available`"},
      {outcome<AlloySettings>, R"({"stabilityLevel": {"experimental": 1}})",
       "stabilityLevel.experimental", "invalid type: integer `1`, expected unit"},
      {outcome<AlloySettings>, R"({"projectedLabels": "a"})", "projectedLabels",
       "invalid type: string \"a\", expected a sequence"},
      {outcome<TestSettings>, R"({"failedRunsKept": "5"})", "failedRunsKept",
       "invalid type: string \"5\", expected u32"},
      {outcome<TestSettings>, R"({"metricLabels": ["a", 1]})", "metricLabels[1]",
       "invalid type: integer `1`, expected a string"},
      {outcome<AssistantSettings>, R"({"defaultModel": 1})", "defaultModel",
       "invalid type: integer `1`, expected a string"},
      {outcome<RetentionSettings>, R"({"SilentAgents": "1d"})", "SilentAgents",
       "unknown field `SilentAgents`, expected one of `statusEvents`, `agentLogs`, "
       "`secretDeliveries`, `artifactsUnreferenced`, `silentAgents`, `diagnostics`"},
      {outcome<AlertingSettings>, R"({"labels": "a"})", "labels",
       "invalid type: string \"a\", expected a sequence"},
  };
  run_fail_rows(rows);
}

}  // namespace
}  // namespace ov::spec_codec::testing
