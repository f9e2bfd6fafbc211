/*
 * Tests check_instance_key, which checks an instance key against its agent kind's grammar and
 * returns nullopt or the full message, and then the same rule running inside a Layer check. The
 * message helpers rebuild each expected text from the key, so a case only names the rule it
 * breaks. findings_of from checks.hpp loads a document and returns each finding as code | message
 * | path.
 */
#include "ov/spec/instance_key.hpp"

#include <gtest/gtest.h>

#include "checks.hpp"

namespace ov::file {
namespace {

using types::AgentKind;

// message is nullopt when the key must be accepted.
struct KeyCase {
  AgentKind agent;
  std::string key;
  std::optional<std::string> message;
};

std::string quoted_key(std::string_view key) { return "instance key \"" + std::string(key) + "\""; }

std::string section_message(std::string_view key, std::string_view list) {
  return quoted_key(key) + ": section must be one of " + std::string(list);
}

std::string plugin_message(std::string_view key) {
  return quoted_key(key) + " must be <section>.<plugin>[.<name>]";
}

std::string settings_message(std::string_view key, std::string_view part) {
  return quoted_key(key) + ": settings keys are settings." + std::string(part) + "[.<part>]";
}

std::string elastic_message(std::string_view key) {
  return quoted_key(key) + ": elastic-agent inputs are inputs.<id>";
}

std::string alloy_message(std::string_view key) {
  return quoted_key(key) +
         ": alloy keys are component ids, <namespace>.<type>.<label> with a label of "
         "[a-z_][a-z0-9_]*";
}

// The telegraf section list, in the order its messages print it.
constexpr std::string_view telegraf_list =
    "inputs, outputs, processors, aggregators, secretstores, settings";

TEST(InstanceKey, GrammarPerAgentKind) {
  const AgentKind T = AgentKind::Telegraf, E = AgentKind::ElasticAgent,
                  O = AgentKind::OrvelleAgent, V = AgentKind::Vector, L = AgentKind::Logstash,
                  A = AgentKind::Alloy;
  // Telegraf keys are section.plugin with an optional name, all lower case; only the name may hold
  // a hyphen, and empty parts or a fourth part are refused, except that settings.agent may take
  // any number of lower-case parts after it. Vector settings use global; elastic-agent inputs are
  // exactly two parts; logstash has no settings section. Alloy needs at least three lower-case
  // parts whose label matches the shown pattern, and four pass. O has an empty section list, so
  // every key, the empty one included, is refused.
  const std::vector<KeyCase> cases = {
      {T, "inputs.cpu", {}},
      {T, "outputs.influxdb_v2", {}},
      {T, "inputs.cpu.main-1", {}},
      {T, "secretstores.os", {}},
      {T, "settings.agent", {}},
      {T, "settings.agent.flush_interval", {}},
      {T, "settings.agent.a.b", {}},
      {T, "inputs", plugin_message("inputs")},
      {T, "inputs.cpu.main.x", plugin_message("inputs.cpu.main.x")},
      {T, "inputs.Cpu", plugin_message("inputs.Cpu")},
      {T, "inputs.cpu-x", plugin_message("inputs.cpu-x")},
      {T, "inputs..x", plugin_message("inputs..x")},
      {T, "inputs.cpu.", plugin_message("inputs.cpu.")},
      {T, "input.cpu", section_message("input.cpu", telegraf_list)},
      {T, "Inputs.cpu", section_message("Inputs.cpu", telegraf_list)},
      {T, "", section_message("", telegraf_list)},
      {T, "settings", settings_message("settings", "agent")},
      {T, "settings.global", settings_message("settings.global", "agent")},
      {T, "settings.agent.", settings_message("settings.agent.", "agent")},
      {T, "settings.agent.Flush", settings_message("settings.agent.Flush", "agent")},
      {V, "sources.in", {}},
      {V, "enrichment_tables.geo.main", {}},
      {V, "settings.global.api", {}},
      {V, "settings.agent", settings_message("settings.agent", "global")},
      {V, "inputs.x",
       section_message("inputs.x", "sources, transforms, sinks, enrichment_tables, settings")},
      {E, "inputs.filestream-1", {}},
      {E, "settings.agent.logging", {}},
      {E, "inputs.a.b", elastic_message("inputs.a.b")},
      {E, "inputs", elastic_message("inputs")},
      {E, "inputs.", elastic_message("inputs.")},
      {E, "outputs.x", section_message("outputs.x", "inputs, settings")},
      {L, "filter.mutate.a-b", {}},
      {L, "input.beats", {}},
      {L, "settings.x", section_message("settings.x", "input, filter, output")},
      {L, "output.elastic-search", plugin_message("output.elastic-search")},
      {A, "prometheus.scrape.default", {}},
      {A, "prometheus.exporter.unix.main", {}},
      {A, "loki.write._x", {}},
      {A, "loki.write", alloy_message("loki.write")},
      {A, "loki.write.1abc", alloy_message("loki.write.1abc")},
      {A, "Loki.write.x", alloy_message("Loki.write.x")},
      {A, "loki..write.x", alloy_message("loki..write.x")},
      {A, "loki.write.", alloy_message("loki.write.")},
      {A, "loki.write.a-b", alloy_message("loki.write.a-b")},
      {O, "inputs.cpu", section_message("inputs.cpu", "")},
      {O, "", section_message("", "")},
  };
  // The kind's text plus the key label a failure, since many keys appear under several kinds.
  for (const auto& c : cases)
    EXPECT_EQ(check_instance_key(c.agent, c.key), c.message)
        << types::agent_kind_text(c.agent) << " " << c.key;
}

// The key fails the plugin grammar, and in the message its double quote appears as backslash-quote
// and its newline as backslash-n, so the message stays on one line.
TEST(InstanceKey, MessageQuotesTheKey) {
  EXPECT_EQ(check_instance_key(AgentKind::Logstash, "filter.a\"b\n"),
            "instance key \"filter.a\\\"b\\n\" must be <section>.<plugin>[.<name>]");
}

TEST(InstanceKey, LayerReportsEachBadKeyAtItsPath) {
  // sources.in is valid for vector but settings.agent is not, because vector settings use global.
  // So exactly one finding is expected, and its path names the bad instance table with the key
  // quoted as in TOML.
  const std::string body =
      "[spec]\nprecedence = 1\nagentKind = \"vector\"\nselector = {}\n"
      "[spec.instances.\"sources.in\"]\noptions = {}\n"
      "[spec.instances.\"settings.agent\"]\noptions = {}\n";
  EXPECT_EQ(spec::testing::findings_of("Layer", body),
            std::vector<std::string>{"spec.instance_key | " +
                                     settings_message("settings.agent", "global") +
                                     " | spec.instances.\"settings.agent\""});
}

}  // namespace
}  // namespace ov::file
