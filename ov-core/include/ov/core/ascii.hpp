#pragma once
// ASCII case folding for protocol and key texts (header names, host names); other bytes are
// compared as they are, so no locale is involved.

#include <string>
#include <string_view>

namespace ov::ascii {

// The byte with A to Z folded to a to z.
constexpr char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The text with A to Z folded to a to z.
std::string to_lower(std::string_view text);

// True when the texts have equal lengths and equal bytes after folding A to Z.
bool iequals(std::string_view a, std::string_view b);

}  // namespace ov::ascii
