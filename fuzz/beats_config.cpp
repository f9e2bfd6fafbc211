// Fuzz target: a Beats configuration file read as YAML and converted, both as Filebeat and as
// Winlogbeat.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ov/elastic/convert.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ov::elastic::BeatsConfigFile file{"filebeat.yml", std::string(reinterpret_cast<const char*>(data), size), {}};
  for (auto kind : {ov::elastic::BeatKind::filebeat, ov::elastic::BeatKind::winlogbeat}) {
    std::vector<std::string> warnings;
    (void)ov::elastic::convert_file(kind, file, true, "imported-filebeat", warnings);
  }
  return 0;
}
