// Fuzz target: a Chrome Recorder export, read by the program's JSON reader, converted.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ov/core/json_read.hpp"
#include "ov/runner/import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto recording = ov::json::value_from_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!recording) return 0;
  ov::runner_import::RecordingImportOptions options;
  options.name = "fuzz";
  options.owner = "team";
  options.interval = "5m";
  (void)ov::runner_import::convert_recording(options, *recording);
  return 0;
}
