/*
 * ASCII-only case folding: to_lower copies the text and lowers each byte through the
 * single-character to_lower, and iequals compares byte by byte through the same fold after
 * checking lengths.
 */
#include "ov/core/ascii.hpp"

namespace ov::ascii {

std::string to_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_lower(c);
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}

}  // namespace ov::ascii
