#pragma once
// Places in an input's text as its user sees them, for the messages that point into it.

#include <cstddef>
#include <string_view>

#include "ov/core/utf8.hpp"

namespace ov::parse {

// The byte-order mark that may open a UTF-8 text, which no reader counts as part of its content.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the byte-order mark at the start of `text`: 3, or 0 without one.
std::size_t byte_order_mark(std::string_view text);

// The line and column of a byte of `text` (utf8::line_column), a byte-order mark at its start
// counting as nothing: an editor shows none, so the first character after it is column 1.
utf8::LineColumn place_of(std::string_view text, std::size_t offset);

}  // namespace ov::parse
