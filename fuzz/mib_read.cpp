// MIB module text through the reader: it never fails, and every OID it gives is empty or a
// dotted path of decimal numbers; every word token is non-empty.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ov/mib/reader.hpp"
#include "property.hpp"

namespace {

bool is_oid_path(std::string_view oid) {
  if (oid.empty()) return true;
  bool digit_before = false;
  for (const char c : oid) {
    if (c == '.') {
      if (!digit_before) return false;
      digit_before = false;
    } else if (c >= '0' && c <= '9') {
      digit_before = true;
    } else {
      return false;
    }
  }
  return digit_before;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(fuzz::text_of(data, size));
  for (const auto& token : ov::mib::tokenize(text))
    fuzz::require(token.type != ov::mib::MibToken::Type::word || !token.text.empty(),
                  "a word token is not empty");
  const ov::mib::MibSource sources[] = {{"FUZZ-MIB", text}};
  const auto set = ov::mib::parse_modules(sources);
  for (const auto& object : set.objects)
    fuzz::require(is_oid_path(object.oid), "an OID is empty or a dotted number path", object.oid);
  return 0;
}
