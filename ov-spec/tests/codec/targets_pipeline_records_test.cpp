// Target sets, pipelines with their published inputs, and attachments.

#include <gtest/gtest.h>

#include "codec/read_helpers.hpp"

namespace ov::spec_codec::testing {
namespace {

using spec::Attachment;
using spec::Pipeline;
using spec::Targets;

// Only source is needed here: key defaults to address, max to 1000, and limits and usableBy to
// their empty forms.
TEST(TargetsPipelineRecords, AbsentKeysTakeTheirValues) {
  const auto targets =
      read_ok<Targets>(R"({"source": {"hosts": {"selector": {"matchLabels": {"a": "b"}}}}})");
  EXPECT_EQ(targets.key, spec::TargetKey::address);
  EXPECT_EQ(targets.max, 1000u);
  EXPECT_EQ(targets.limits, spec::TargetLimits{});
  EXPECT_TRUE(targets.usable_by.teams.empty());
  // A max of zero is kept. Spelling out empty limits and usableBy reads equal to leaving them out.
  EXPECT_EQ(read_ok<Targets>(R"({"source": {}, "max": 0})").max, 0u);
  EXPECT_EQ(read_ok<Targets>(R"({"source": {}, "limits": {}, "usableBy": {"teams": []}})"),
            read_ok<Targets>(R"({"source": {}})"));
  // Attribute keys are taken verbatim, so a dotted key and an empty key make two separate entries.
  EXPECT_EQ(read_ok<Targets>(R"({"source": {}, "attrs": {"a.b": "x", "": "y"}})").attrs.size(), 2u);
  // The string record:host maps to the enum member record_host.
  EXPECT_EQ(read_ok<spec::TargetSource>(R"({"object": "record:host"})").object,
            spec::WapiObject::record_host);

  // inputs must be present but may be an empty table.
  const auto pipeline = read_ok<Pipeline>(R"({"layer": "l", "inputs": {}})");
  EXPECT_TRUE(pipeline.inputs.empty());
  // An attachment without agentKind reads as Telegraf and starts disabled. The lowercase name
  // vector selects Vector.
  const auto attachment = read_ok<Attachment>(R"({"pipeline": "p", "input": "i", "selector": {}})");
  EXPECT_EQ(attachment.agent_kind, types::AgentKind::Telegraf);
  EXPECT_FALSE(attachment.enabled);
  EXPECT_EQ(read_ok<Attachment>(
                R"({"agentKind": "vector", "pipeline": "p", "input": "i", "selector": {}})")
                .agent_kind,
            types::AgentKind::Vector);
}

// Holds the shared fields of one pipeline input, without senders. Adjacent string literals splice
// it into the raw-string rows below.
#define INPUT \
  R"("source": "s", "profile": "prometheus-remote-write", "url": "u", "username": "n", "password": {"secretRef": "S"})"

TEST(TargetsPipelineRecords, FailuresWithTheirPaths) {
  const FailRow rows[] = {
      {outcome<Targets>, "{}", ".", "missing field `source`"},
      {outcome<Targets>, R"({"source": {}, "key": "Address"})", "key",
       "unknown variant `Address`, expected `address` or `name`"},
      {outcome<Targets>, R"({"source": {"object": "host"}})", "source.object",
       "unknown variant `host`, expected `ipv4address` or `record:host`"},
      {outcome<Targets>, R"({"source": {"hosts": {}}})", "source.hosts",
       "missing field `selector`"},
      {outcome<Targets>, R"({"source": {}, "max": 5000000000})", "max",
       "invalid value: integer `5000000000`, expected u32"},
      {outcome<Targets>, R"({"source": {}, "usableBy": {"team": []}})", "usableBy.team",
       "unknown field `team`, expected `teams`"},
      {outcome<Targets>, R"([{}, "address", {}, 1, {}])", ".",
       "invalid length 5, expected struct Targets with 6 elements"},
      {outcome<Targets>, R"({"source": {}, "attrs": {"a.b": 5}})", "attrs.a.b",
       "invalid type: integer `5`, expected a string"},
      {outcome<Targets>, R"({"source": {}, "attrs": {"": 5}})", "attrs.",
       "invalid type: integer `5`, expected a string"},
      {outcome<Pipeline>, R"({"layer": "l"})", ".", "missing field `inputs`"},
      {outcome<Pipeline>,
       R"({"layer": "l", "inputs": {"web": {)" INPUT
       R"(, "senders": {}, "profile": "prometheus_remote_write"}}})",
       "inputs.web.profile",
       "unknown variant `prometheus_remote_write`, expected `prometheus-remote-write`"},
      {outcome<Pipeline>, R"({"layer": "l", "inputs": {"web": {)" INPUT R"(}}})", "inputs.web",
       "missing field `senders`"},
      {outcome<Pipeline>,
       R"({"layer": "l", "inputs": {"web": {)" INPUT
       R"(, "senders": {}, "password": {"secretRef": "S", "x": 1}}}})",
       "inputs.web.password.x", "unknown field `x`, expected `secretRef`"},
      {outcome<Attachment>, R"({"input": "i"})", ".", "missing field `pipeline`"},
      {outcome<Attachment>, R"({"pipeline": "p", "input": "i", "selector": {}, "measurement": []})",
       "measurement",
       "unknown field `measurement`, expected one of `agentKind`, `pipeline`, `input`, `selector`, "
       "`measurements`, `enabled`"},
  };
  run_fail_rows(rows);
}

#undef INPUT

}  // namespace
}  // namespace ov::spec_codec::testing
