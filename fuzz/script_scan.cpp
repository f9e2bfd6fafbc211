// A test script through the module scan, with and without exports allowed: a script that scans
// cleanly without exports scans cleanly with them, finding the same imports; the module names
// it lists are distinct.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "ov/spec/js_module.hpp"
#include "property.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  const auto with_exports = ov::js_module::scan(text, std::nullopt, true);
  const auto without = ov::js_module::scan(text, std::nullopt, false);
  if (without) {
    fuzz::require(with_exports.has_value(), "a script that scans without exports scans with them");
    fuzz::require(with_exports->imports.size() == without->imports.size(),
                  "allowing exports finds the same imports");
  }
  if (with_exports) {
    const std::set<std::string> distinct(with_exports->modules.begin(), with_exports->modules.end());
    fuzz::require(distinct.size() == with_exports->modules.size(), "module names are listed once");
  }
  return 0;
}
