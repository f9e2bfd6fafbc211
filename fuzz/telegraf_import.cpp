// A Telegraf configuration file imported as a layer: the layer loads, and every instance keeps
// the plugin table it came from ([agent] for settings.agent), the alias aside.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "layer_property.hpp"
#include "ov/spec/import/toml_input.hpp"
#include "ov/telegraf/import_conf.hpp"

// Converts the input as a Telegraf file and, only when that succeeds, reads the same text as TOML,
// which must then succeed too. It gathers the tables of the five plugin sections and the agent
// table, then checks each key that check_import reports against the matching source tables.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  auto imported = ov::telegraf::convert_file("telegraf.conf", text, {});
  if (!imported) return 0;
  std::vector<std::string> warnings;
  auto config = ov::import::read_toml("telegraf.conf", text, warnings);
  // require aborts on failure, so config is dereferenced below only when it holds a value.
  fuzz::require(config.has_value(), "an imported file reads");

  std::vector<nlohmann::json> plugin_tables;
  for (const char* section : {"inputs", "outputs", "processors", "aggregators", "secretstores"}) {
    const auto plugins = config->find(section);
    if (plugins == config->end() || !plugins->is_object()) continue;
    for (const auto& [name, value] : plugins->items()) {
      if (value.is_object()) plugin_tables.push_back(value);
      // An array of tables gives one table per plugin instance, as [[inputs.x]] does; elements
      // that are not tables are skipped.
      if (value.is_array())
        for (const auto& element : value)
          if (element.is_object()) plugin_tables.push_back(element);
    }
  }
  std::vector<nlohmann::json> agent;
  // Stays empty when the file has no agent key.
  if (const auto found = config->find("agent"); found != config->end()) agent.push_back(*found);

  for (const auto& [key, options] : fuzz::check_import({*imported})) {
    if (key == "settings.agent")
      fuzz::require_options_from(key, options, agent, {});
    else
      fuzz::require_options_from(key, options, plugin_tables, {"alias"});
  }
  return 0;
}
