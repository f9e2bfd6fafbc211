// A Vector configuration (the first byte picks TOML, YAML or JSON) imported as a layer: the layer
// loads, every component keeps its table (its type and inputs aside), and settings.global keeps
// the global options.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "layer_property.hpp"
#include "ov/vector/importer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr const char* labels[] = {"vector.toml", "vector.yaml", "vector.json"};
  const char* label = labels[data[0] % 3];
  const std::string_view text = fuzz::text_of(data + 1, size - 1);
  std::vector<std::string> warnings;
  auto document = ov::vector::parse_config(label, text, warnings);
  if (!document) return 0;
  auto imported = ov::vector::convert_config(label, *document, {}, warnings);
  if (!imported) return 0;

  std::vector<nlohmann::json> components;
  nlohmann::json globals = nlohmann::json::object();
  for (const auto& [key, value] : document->items()) {
    if (key == "sources" || key == "transforms" || key == "sinks" || key == "enrichment_tables") {
      if (!value.is_object()) continue;
      for (const auto& [id, table] : value.items())
        if (table.is_object()) components.push_back(table);
    } else if (key != "api" && key != "tests" && key != "secret" && key != "provider") {
      globals[key] = value;
    }
  }

  for (const auto& [key, options] : fuzz::check_import({*imported})) {
    if (key == "settings.global")
      fuzz::require_options_from(key, options, {globals}, {});
    else
      fuzz::require_options_from(key, options, components, {"type", "inputs"});
  }
  return 0;
}
