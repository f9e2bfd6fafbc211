// A Logstash pipeline file imported as a layer (the first byte's low bit sets
// config.support_escapes): the layer loads.
#include <cstddef>
#include <cstdint>

#include "layer_property.hpp"
#include "ov/lscl/importer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ov::logstash::PipelineState state;
  auto imported = ov::logstash::convert_file(state, "pipeline.conf", fuzz::text_of(data + 1, size - 1),
                                             {}, (data[0] & 1) != 0);
  if (imported) (void)fuzz::check_import({*imported});
  return 0;
}
