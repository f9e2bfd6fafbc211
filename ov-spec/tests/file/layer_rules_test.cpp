/*
 * Table-driven tests of the Layer and Route checks, run through expect_findings from checks.hpp.
 * expect_findings pairs each TOML document with the exact findings it must produce, in order, each
 * as code | message | path. Small lambdas build a minimal document for an agent kind and the
 * expected finding strings, so each case changes only the part under test.
 */
#include <gtest/gtest.h>

#include "checks.hpp"

namespace ov::spec::testing {
namespace {

TEST(LayerRules, InstancesAndTags) {
  // The fixed spec fields alone raise no finding, as the passing cases show, so any finding comes
  // from the instance text in rest.
  const auto layer = [](std::string agent, std::string rest) {
    return "[spec]\nprecedence = 1\nagentKind = \"" + agent + "\"\nselector = {}\n" + rest;
  };
  // raw and input hold the code and message of each finding; each case appends the path.
  const std::string raw = "spec.raw_settings | settings instances cannot be raw | ";
  const std::string input = "elastic.input_type | options.type must be a string | ";
  // words is the rule text that follows the quoted key in the message.
  const auto bad_key = [](std::string key, std::string words) {
    return "spec.instance_key | instance key \"" + key + "\"" + words +
           " | spec.instances.\"" + key + "\"";
  };
  // Elastic-agent settings keys are held to the same text, as its last case expects for
  // settings.b.
  const std::string telegraf_settings = ": settings keys are settings.agent[.<part>]";
  // raw is refused on a settings instance even when it is empty. settings. gets both the key
  // finding and the raw finding, so the raw check still runs after the key fails, while the bare
  // settings key gets only the key finding. For elastic-agent inputs, options.type must be a
  // string when present; a missing type, ensure = absent, another agent kind, or a key outside the
  // inputs section gets no type finding.
  expect_findings(
      "Layer",
      {
          {layer("telegraf", "[spec.instances.\"inputs.cpu\"]\nraw = \"x\"\n"), {}},
          {layer("telegraf", "[spec.instances.\"settings.agent\"]\nraw = \"x\"\n"),
           {raw + "spec.instances.\"settings.agent\""}},
          {layer("telegraf", "[spec.instances.\"settings.\"]\nraw = \"\"\n"),
           {bad_key("settings.", telegraf_settings), raw + "spec.instances.\"settings.\""}},
          {layer("telegraf", "[spec.instances.settings]\nraw = \"x\"\n"),
           {bad_key("settings", telegraf_settings)}},
          {layer("telegraf", "[spec.instances.\"settings.a\"]\noptions = {}\n"),
           {bad_key("settings.a", telegraf_settings)}},
          {layer("elastic-agent", "[spec.instances.\"inputs.logs\"]\noptions = {type = 5}\n"),
           {input + "spec.instances.\"inputs.logs\""}},
          {layer("elastic-agent", "[spec.instances.\"inputs.logs\"]\noptions = {type = [\"a\"]}\n"),
           {input + "spec.instances.\"inputs.logs\""}},
          {layer("elastic-agent", "[spec.instances.\"inputs.logs\"]\noptions = {type = \"log\"}\n"),
           {}},
          {layer("elastic-agent", "[spec.instances.\"inputs.logs\"]\noptions = {id = 1}\n"), {}},
          {layer("elastic-agent",
                 "[spec.instances.\"inputs.logs\"]\nensure = \"absent\"\noptions = {type = 5}\n"),
           {}},
          {layer("telegraf", "[spec.instances.\"inputs.logs\"]\noptions = {type = 5}\n"), {}},
          {layer("elastic-agent", "[spec.instances.\"outputs.x\"]\noptions = {type = 5}\n"),
           {bad_key("outputs.x", ": section must be one of inputs, settings")}},
          // Instances in key order, each fully tested before the next; the empty tag comes last.
          {layer("elastic-agent",
                 "[spec.tags]\n\"\" = \"x\"\n"
                 "[spec.instances.\"settings.b\"]\nraw = \"\"\n"
                 "[spec.instances.\"inputs.a\"]\noptions = {type = true}\n"),
           {input + "spec.instances.\"inputs.a\"", bad_key("settings.b", telegraf_settings),
            raw + "spec.instances.\"settings.b\"",
            "spec.invalid_tag | empty tag key | spec.tags"}},
      });
}

TEST(RouteRules, OutputShapeByAgentKind) {
  // The document holds only agentKind and output, and the {} output cases raise one finding each,
  // so every finding here comes from the output rule.
  const auto route = [](std::string agent, std::string output) {
    return "[spec]\nagentKind = \"" + agent + "\"\noutput = " + output + "\n";
  };
  // Message for kinds whose plugin is section.plugin; prefix is the section that kind requires.
  const auto bad = [](std::string agent, std::string prefix) {
    return "spec.invalid_route | a " + agent + " route's output is { plugin = \"" + prefix +
           ".<plugin>\", options = { \u2026 } } | spec.output";
  };
  const std::string alloy =
      "spec.invalid_route | an alloy route's output is { plugin = \"<component type>\", "
      "options = { \u2026 } } | spec.output";
  const std::string elastic =
      "spec.invalid_route | an elastic-agent route's output needs a type | spec.output";
  // For telegraf, vector and logstash, plugin must be a string made of the kind's section, a dot
  // and one lower-case name, and the output may hold no keys but plugin and options; a missing
  // plugin fails too. Alloy takes any lower-case dotted type of two or more non-empty parts, again
  // with no other keys. Elastic-agent needs a string type and checks no other key, so a plugin
  // alone fails.
  expect_findings(
      "Route",
      {
          {route("telegraf", "{plugin = \"outputs.influxdb_v2\", options = {a = 1}}"), {}},
          {route("telegraf", "{plugin = \"outputs.InfluxDB\"}"), {bad("telegraf", "outputs")}},
          {route("telegraf", "{plugin = \"outputs.\"}"), {bad("telegraf", "outputs")}},
          {route("telegraf", "{plugin = \"outputs\"}"), {bad("telegraf", "outputs")}},
          {route("telegraf", "{plugin = \"outputsx.file\"}"), {bad("telegraf", "outputs")}},
          {route("telegraf", "{plugin = \"outputs.a.b\"}"), {bad("telegraf", "outputs")}},
          {route("telegraf", "{plugin = 1}"), {bad("telegraf", "outputs")}},
          {route("telegraf", "{plugin = \"outputs.file\", x = 1}"), {bad("telegraf", "outputs")}},
          {route("telegraf", "{}"), {bad("telegraf", "outputs")}},
          {route("vector", "{plugin = \"sinks.http\"}"), {}},
          {route("vector", "{plugin = \"outputs.http\"}"), {bad("vector", "sinks")}},
          {route("vector", "{}"), {bad("vector", "sinks")}},
          {route("logstash", "{plugin = \"output.file\"}"), {}},
          {route("logstash", "{plugin = \"outputs.file\"}"), {bad("logstash", "output")}},
          {route("logstash", "{}"), {bad("logstash", "output")}},
          {route("alloy", "{plugin = \"prometheus.remote_write\", options = {}}"), {}},
          {route("alloy", "{plugin = \"a.b.c_1\"}"), {}},
          {route("alloy", "{plugin = \"prometheus\"}"), {alloy}},
          {route("alloy", "{plugin = \"a..b\"}"), {alloy}},
          {route("alloy", "{plugin = \".a.b\"}"), {alloy}},
          {route("alloy", "{plugin = \"a.b.\"}"), {alloy}},
          {route("alloy", "{plugin = \"Prometheus.x\"}"), {alloy}},
          {route("alloy", "{plugin = \"a.b\", other = 1}"), {alloy}},
          {route("alloy", "{}"), {alloy}},
          {route("elastic-agent", "{type = \"elasticsearch\", hosts = [1], x = {}}"), {}},
          {route("elastic-agent", "{type = 5}"), {elastic}},
          {route("elastic-agent", "{plugin = \"outputs.x\"}"), {elastic}},
          {route("elastic-agent", "{}"), {elastic}},
      });
}

}  // namespace
}  // namespace ov::spec::testing
