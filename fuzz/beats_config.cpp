// A Beats configuration file read as YAML and imported as an Elastic Agent layer, both as
// Filebeat and as Winlogbeat: the layer and its route and secret files load, and an input of a
// type kept as it is keeps its settings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "layer_property.hpp"
#include "ov/elastic/import_beats.hpp"
#include "ov/elastic/reading.hpp"

namespace {

// The settings of the inputs of a Beats file, as read.
std::vector<nlohmann::json> input_tables(std::string_view text) {
  std::vector<nlohmann::json> tables;
  auto document = ov::elastic::parse_yaml("filebeat.yml", text);
  if (!document || !document->is_object()) return tables;
  for (const char* pointer : {"/filebeat/inputs", "/winlogbeat/event_logs"}) {
    const nlohmann::json::json_pointer at(pointer);
    if (!document->contains(at) || !document->at(at).is_array()) continue;
    for (const auto& input : document->at(at))
      if (input.is_object()) tables.push_back(input);
  }
  return tables;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ov::elastic::BeatsConfigFile file{"filebeat.yml", std::string(fuzz::text_of(data, size)), {}};
  for (auto kind : {ov::elastic::BeatKind::filebeat, ov::elastic::BeatKind::winlogbeat}) {
    auto imported = ov::elastic::write_layer(kind, "host", std::span(&file, 1), {});
    if (!imported) continue;
    const auto inputs = input_tables(file.text);
    for (const auto& [key, options] : fuzz::check_import({*imported})) {
      const auto type = options.find("type");
      const auto streams = options.find("streams");
      if (type == options.end() || !type->is_string() || streams == options.end()) continue;
      if (*type == "filestream" || *type == "winlog") continue;  // rewritten on import
      // Kept as it is: the one stream holds the input's settings, less those the import sets.
      fuzz::require(streams->is_array() && streams->size() == 1, "a kept input has one stream", key);
      fuzz::require_options_from(key, (*streams)[0], inputs,
                                 {"id", "type", "enabled", "index"});
    }
  }
  return 0;
}
