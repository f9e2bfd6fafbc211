// Fuzz target: the script check's tokenizer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ov/runner/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)ov::runner_check::tokenize(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
