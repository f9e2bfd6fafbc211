/*
 * Validates layer instance keys: dot-separated parts whose allowed shape depends on the agent
 * kind. check_instance_key splits the key and returns a message describing the expected shape, or
 * nothing when the key is well formed. Alloy keys follow a component-id form. Every other kind
 * must start with one of the sections that instance_key_sections lists for it, followed by
 * kind-specific parts.
 */
#include "ov/spec/instance_key.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <vector>

#include "ov/core/quote.hpp"

namespace ov::file {

namespace {

using types::AgentKind;

constexpr std::array<std::string_view, 6> telegraf_sections = {
    "inputs", "outputs", "processors", "aggregators", "secretstores", "settings"};
constexpr std::array<std::string_view, 2> elastic_sections = {"inputs", "settings"};
constexpr std::array<std::string_view, 5> vector_sections = {
    "sources", "transforms", "sinks", "enrichment_tables", "settings"};
constexpr std::array<std::string_view, 3> logstash_sections = {"input", "filter", "output"};

bool is_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// One or more of a-z, 0-9 and "_".
bool is_word(std::string_view part) {
  return !part.empty() &&
         std::all_of(part.begin(), part.end(), [](char c) { return is_lower_or_digit(c) || c == '_'; });
}

// One or more of a-z, 0-9, "_" and "-".
bool is_name(std::string_view part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
           return is_lower_or_digit(c) || c == '_' || c == '-';
         });
}

// a-z or "_" first, then a-z, 0-9 and "_".
bool is_label(std::string_view part) {
  return is_word(part) && !(part.front() >= '0' && part.front() <= '9');
}

// The parts between dots; a key without a dot is one part, and empty parts count.
std::vector<std::string_view> split_parts(std::string_view key) {
  // Empty parts are kept: "inputs..cpu" gives "inputs", "" and "cpu", and "" gives one empty part.
  // So parts is never empty and parts[0] is always safe.
  std::vector<std::string_view> parts;
  for (;;) {
    const auto dot = key.find('.');
    parts.push_back(key.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    key.remove_prefix(dot + 1);
  }
}

// The second part of a settings key: "agent", "global", or nothing for kinds without settings.
std::string_view settings_part(AgentKind agent) {
  switch (agent) {
    case AgentKind::Telegraf:
    case AgentKind::ElasticAgent: return "agent";
    case AgentKind::Vector: return "global";
    default: return {};
  }
}

std::optional<std::string> check_alloy_key(std::string_view key,
                                           const std::vector<std::string_view>& parts) {
  // Needs three or more parts, every part but the last a word and the last a label.
  // "prometheus.scrape.default" passes; "prometheus.scrape.1a" and "scrape.default" fail.
  const bool well_formed = parts.size() >= 3 &&
                           std::all_of(parts.begin(), parts.end() - 1, is_word) &&
                           is_label(parts.back());
  if (well_formed) return std::nullopt;
  return fmt::format(
      "instance key {}: alloy keys are component ids, <namespace>.<type>.<label> with a label "
      "of [a-z_][a-z0-9_]*",
      ov::quoted(key));
}

}  // namespace

std::span<const std::string_view> instance_key_sections(AgentKind agent) {
  switch (agent) {
    case AgentKind::Telegraf: return telegraf_sections;
    case AgentKind::ElasticAgent: return elastic_sections;
    case AgentKind::Vector: return vector_sections;
    case AgentKind::Logstash: return logstash_sections;
    case AgentKind::OrvelleAgent:
    case AgentKind::Alloy: break;
  }
  // Alloy and OrvelleAgent get an empty list, so check_instance_key refuses every OrvelleAgent key
  // at the section test.
  return {};
}

std::optional<std::string> check_instance_key(AgentKind agent, std::string_view key) {
  const auto parts = split_parts(key);
  if (agent == AgentKind::Alloy) return check_alloy_key(key, parts);

  const auto sections = instance_key_sections(agent);
  if (std::find(sections.begin(), sections.end(), parts[0]) == sections.end())
    return fmt::format("instance key {}: section must be one of {}", ov::quoted(key),
                       fmt::join(sections, ", "));

  // A settings key's second part must be the kind's own word, and any later parts must be words.
  // "settings.agent.x" passes for Telegraf and "settings.global" for Vector.
  if (parts[0] == "settings") {
    const std::string_view own = settings_part(agent);
    const bool well_formed = parts.size() >= 2 && parts[1] == own &&
                             std::all_of(parts.begin() + 2, parts.end(), is_word);
    if (well_formed) return std::nullopt;
    return fmt::format("instance key {}: settings keys are settings.{}[.<part>]",
                       ov::quoted(key), own);
  }

  if (agent == AgentKind::ElasticAgent) {
    // Elastic-agent inputs take exactly one name, which may contain "-", as in "inputs.my-input".
    if (parts.size() == 2 && is_name(parts[1])) return std::nullopt;
    return fmt::format("instance key {}: elastic-agent inputs are inputs.<id>", ov::quoted(key));
  }

  // Other kinds take a plugin word and an optional name that may contain "-". "inputs.cpu" and
  // "inputs.cpu.host-1" pass; "inputs.cpu-x" fails.
  const bool well_formed = (parts.size() == 2 && is_word(parts[1])) ||
                           (parts.size() == 3 && is_word(parts[1]) && is_name(parts[2]));
  if (well_formed) return std::nullopt;
  return fmt::format("instance key {} must be <section>.<plugin>[.<name>]", ov::quoted(key));
}

}  // namespace ov::file
