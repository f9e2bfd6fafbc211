// One Hiera data file (YAML) of a one-level hierarchy imported as a Telegraf layer: the layer
// loads, and every instance keeps the plugin table it came from ("telegraf::" agent settings for
// settings.agent).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "layer_property.hpp"
#include "ov/spec/yaml_reader.hpp"
#include "ov/telegraf/hiera.hpp"

namespace {

// A scratch data directory for the run, in memory where the system has /dev/shm (so a full disk
// does not stop the run), removed at exit. Never destroyed, so the removal at exit can name it.
const std::filesystem::path& data_dir() {
  static const std::filesystem::path* const dir = [] {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "fuzz-hiera-XXXXXX").string();
    fuzz::require(mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(data_dir(), ignored);
    });
    return new std::filesystem::path(pattern);
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  {
    std::ofstream out(data_dir() / "common.yaml", std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    fuzz::require(!out.fail(), "the scratch data file is written");
  }
  ov::hiera::HieraLevel level{"common", "common", data_dir(), "data", {"common.yaml"}, 100};
  ov::hiera::HieraRun run;
  const ov::hiera::DataFile file{"common.yaml", "common.yaml"};
  if (!ov::hiera::import_data_file(run, level, file, {}, {})) return 0;

  auto mapping = ov::yaml::read(text);
  fuzz::require(mapping.has_value(), "an imported file reads");
  std::vector<nlohmann::json> plugin_tables;
  nlohmann::json agent = nlohmann::json::object();
  for (const auto& [key, value] : mapping->items()) {
    if (!key.starts_with("telegraf::")) continue;
    const std::string setting = key.substr(10);
    if (setting == "inputs" || setting == "outputs" || setting == "processors" || setting == "aggregators") {
      if (!value.is_object()) continue;
      for (const auto& [name, tables] : value.items()) {
        if (tables.is_object()) plugin_tables.push_back(tables);
        if (tables.is_array())
          for (const auto& element : tables)
            if (element.is_object()) plugin_tables.push_back(element);
      }
    } else if (setting != "global_tags") {
      agent[setting] = value;
    }
  }

  for (const auto& [key, options] : fuzz::check_import(run.files)) {
    if (key == "settings.agent") {
      // Unknown "telegraf::" keys are left out of the agent table with a warning.
      for (const auto& [setting, value] : options.items()) {
        const auto found = agent.find(setting);
        fuzz::require(found != agent.end() && fuzz::same_value(value, *found),
                      "an imported agent setting keeps its value",
                      [&] { return key + "." + setting; });
      }
    } else {
      fuzz::require_options_from(key, options, plugin_tables, {"alias"});
    }
  }
  return 0;
}
