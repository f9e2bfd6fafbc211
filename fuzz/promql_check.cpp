// Any text gives the PromQL check a verdict: accepted, or one positioned error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ov/promql/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = ov::promql::check(text);
  if (!result && result.error().message().empty()) std::abort();
  return 0;
}
