// JSON texts through the program's reader. A value that reads is written compact and pretty by
// the program's writer, and each text reads back exactly equal to it (numbers of the same kind).
#include <cstddef>
#include <cstdint>
#include <string>

#include "ov/core/canonical_json.hpp"
#include "ov/core/json_read.hpp"
#include "ov/core/json_text.hpp"
#include "property.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  const auto value = ov::json::value_from_bytes(text);
  (void)ov::json::value_from_str(text);
  if (!value) {
    fuzz::require(!value.error().message().empty(), "a refused text gets a message");
    return 0;
  }
  for (const std::string& written : {ov::json::to_compact(*value), ov::json::to_pretty(*value)}) {
    const auto again = ov::json::value_from_bytes(written);
    fuzz::require(again.has_value(), "the written text reads", written);
    fuzz::require(ov::json::exactly_equal(*value, *again), "the written text reads back exactly equal",
                  [&] { return written + "\n---\n" + ov::json::to_compact(*again); });
  }
  return 0;
}
