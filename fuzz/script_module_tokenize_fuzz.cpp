// Fuzz target: the module scan (its tokenizer and statement pass), with and without exports.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ov/spec/js_module.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)ov::js_module::scan(text, std::nullopt, true);
  (void)ov::js_module::scan(text, std::nullopt, false);
  return 0;
}
