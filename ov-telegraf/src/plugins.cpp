#include "ov/telegraf/plugins.hpp"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

#include "ov/spec/canonical.hpp"
#include "ov/spec/import/credentials.hpp"
#include "ov/spec/import/layer_file.hpp"
#include "ov/spec/import/naming.hpp"
#include "ov/spec/import/toml_input.hpp"

namespace ov::telegraf {

namespace {

using json = nlohmann::json;

constexpr std::array<std::string_view, 5> plugin_sections = {"inputs", "outputs", "processors",
                                                             "aggregators", "secretstores"};

bool is_plugin_section(std::string_view key) {
  for (std::string_view s : plugin_sections)
    if (key == s) return true;
  return false;
}

bool supported_plugin_name(std::string_view name) {
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

struct Walk {
  std::string_view source;
  json instances = json::object();
  std::vector<std::string> warnings;
  import::SuffixCounters key_counters;  // keys are only ever added to instances

  // `plugin` is "" for the agent's own settings.
  void add_instance(std::string_view plugin, const std::string& key, json options) {
    import::credential_warnings(types::AgentKind::Telegraf, plugin, source, key, options, warnings);
    instances[key] = json{{"options", std::move(options)}};
  }

  // One table of a plugin: its alias turned into the key's name part, a counter where taken.
  void add_plugin_table(std::string_view section, const std::string& plugin, json table) {
    std::optional<std::string> alias;
    if (auto it = table.find("alias"); it != table.end()) {
      if (it->is_string()) alias = it->get<std::string>();
      table.erase(it);
    }
    const std::string base = fmt::format("{}.{}", section, plugin);
    std::string alias_slug = alias ? import::slug(*alias, "_") : std::string();
    if (alias_slug.empty()) alias.reset();
    const std::string first = alias ? fmt::format("{}.{}", base, alias_slug) : base;
    std::string key = first;
    if (instances.contains(key)) {
      const std::string series = alias ? fmt::format("{}.{}-", base, alias_slug) : base + ".";
      key = key_counters.first_free(series, [&](const std::string& k) { return instances.contains(k); });
    }
    if (alias && key != first) warnings.push_back(fmt::format("{}: alias {} was taken; renamed", key, *alias));
    add_instance(plugin, key, std::move(table));
  }

  void add_section(std::string_view section, const json& plugins) {
    for (const auto& [plugin, value] : plugins.items()) {
      std::vector<json> tables;
      if (value.is_object()) {
        tables.push_back(value);
      } else if (value.is_array()) {
        for (const json& element : value)
          if (element.is_object()) tables.push_back(element);
      } else {
        warnings.push_back(fmt::format("{}.{} is not a table; skipped", section, plugin));
        continue;
      }
      if (!supported_plugin_name(plugin)) {
        warnings.push_back(fmt::format("{}.{}: plugin name not supported; skipped", section, plugin));
        continue;
      }
      for (json& table : tables) add_plugin_table(section, plugin, std::move(table));
    }
  }
};

}  // namespace

Result<import::ImportedFile> convert_plugins(std::string_view source, std::string_view name,
                                             std::string_view path, std::string_view text,
                                             const import::ImportOptions& options) {
  Walk walk;
  walk.source = source;
  TRY_ASSIGN(const json config, import::read_toml(source, text, walk.warnings));
  json tags = json::object();
  for (const auto& [key, value] : config.items()) {
    if (key == "agent" && value.is_object()) {
      walk.add_instance("", "settings.agent", value);
    } else if (key == "global_tags" && value.is_object()) {
      for (const auto& [tag, tag_value] : value.items())
        tags[tag] = tag_value.is_string() ? tag_value.get<std::string>() : canonical::write_value(tag_value);
      import::credential_warnings(types::AgentKind::Telegraf, "", source, "global_tags", tags,
                                  walk.warnings);
    } else if (is_plugin_section(key) && value.is_object()) {
      walk.add_section(key, value);
    } else {
      walk.warnings.push_back(fmt::format("top-level {} is not imported", key));
    }
  }
  if (walk.instances.empty() && tags.empty())
    return fail(import::parse_error(fmt::format("{}: no plugins, [agent] or [global_tags]", source)));
  import::LayerInput input;
  input.name = std::string(name);
  input.path = std::string(path);
  input.source = std::string(source);
  input.warnings = std::move(walk.warnings);
  input.agent_kind = "telegraf";
  if (!tags.empty()) input.spec["tags"] = std::move(tags);
  input.instances = std::move(walk.instances);
  return import::layer_file(std::move(input), options);
}

}  // namespace ov::telegraf
