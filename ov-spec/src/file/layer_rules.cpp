/*
 * Checks layers and routes. check_layer validates every instance key and refuses raw settings
 * instances. It also requires a string type on present elastic-agent inputs that set one, hands
 * template uses to templates::check_uses, and refuses an empty tag key. check_route checks the
 * shape of the output table, which depends on the agent kind.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "ov/core/quote.hpp"
#include "ov/spec/field_rules.hpp"
#include "catalogue.hpp"
#include "rules.hpp"

namespace ov::file {

namespace {

bool is_plugin_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

bool is_plugin_piece(std::string_view piece) {
  return !piece.empty() && std::all_of(piece.begin(), piece.end(), is_plugin_char);
}

// True when the output table holds no key beside "plugin" and "options".
bool has_only_plugin_keys(const nlohmann::json& output) {
  for (const auto& [key, value] : output.items())
    if (key != "plugin" && key != "options") return false;
  return true;
}

// "{prefix}.{name}" with a name of lower-case letters, digits and "_".
bool is_prefixed_plugin(std::string_view plugin, std::string_view prefix) {
  if (!plugin.starts_with(prefix)) return false;
  plugin.remove_prefix(prefix.size());
  // For prefix "outputs", "outputs.influxdb_v2" passes. "outputs." fails because the name is
  // empty, and "outputsx.a" because the dot must follow the prefix directly.
  return plugin.starts_with('.') && is_plugin_piece(plugin.substr(1));
}

// Two or more non-empty pieces between dots.
bool is_component_type(std::string_view plugin) {
  std::size_t pieces = 0;
  for (;;) {
    const auto dot = plugin.find('.');
    // Every piece must be non-empty. "loki" (one piece) and "a..b" fail; "prometheus.remote_write"
    // passes.
    if (!is_plugin_piece(plugin.substr(0, dot))) return false;
    ++pieces;
    if (dot == std::string_view::npos) return pieces >= 2;
    plugin.remove_prefix(dot + 1);
  }
}

std::string_view plugin_prefix(types::AgentKind agent) {
  switch (agent) {
    case types::AgentKind::Vector: return "sinks";
    case types::AgentKind::Logstash: return "output";
    // These match the output section names that instance_key_sections gives each kind.
    default: return "outputs";
  }
}

}  // namespace

void check_layer(std::string_view file, const spec::LayerSpec& layer,
                 std::vector<Diagnostic>& list) {
  for (const auto& [key, instance] : layer.instances) {
    const std::string path = "spec.instances." + ov::quoted(key);
    if (auto message = check_instance_key(layer.agent_kind, key))
      report(list, Rule::instance_key, file, path, *message);
    if (instance.raw && key.starts_with("settings."))
      report(list, Rule::raw_settings, file, path);
    if (layer.agent_kind == types::AgentKind::ElasticAgent && key.starts_with("inputs.") &&
        instance.ensure == spec::Ensure::present) {
      const auto type = instance.options.find("type");
      // An absent type passes; only a present non-string type is reported.
      if (type != instance.options.end() && !type->second.is_string())
        report(list, Rule::elastic_input_type, file, path);
    }
  }
  templates::check_uses(file, layer, list);
  if (layer.tags.contains("")) report(list, Rule::invalid_tag, file, "spec.tags");
}

void check_route(std::string_view file, const spec::RouteSpec& route,
                 std::vector<Diagnostic>& list) {
  const auto plugin = objects::route_output_plugin(route);
  const bool only_plugin_keys = route.output.is_object() && has_only_plugin_keys(route.output);
  switch (route.agent_kind) {
    case types::AgentKind::Alloy:
      if (!only_plugin_keys || !plugin || !is_component_type(*plugin))
        report(list, Rule::invalid_route_alloy, file, "spec.output");
      return;
    case types::AgentKind::ElasticAgent: {
      // Elastic-agent outputs need only a string type; their other keys are not restricted.
      const bool typed = route.output.is_object() && route.output.contains("type") &&
                         route.output.at("type").is_string();
      if (!typed) report(list, Rule::invalid_route_elastic, file, "spec.output");
      return;
    }
    default: {
      const std::string_view prefix = plugin_prefix(route.agent_kind);
      // The message gets the kind's text and the expected prefix, such as "sinks" for Vector.
      if (!only_plugin_keys || !plugin || !is_prefixed_plugin(*plugin, prefix))
        report(list, Rule::invalid_route_template, file, "spec.output",
               types::agent_kind_text(route.agent_kind), prefix);
    }
  }
}

}  // namespace ov::file
