#pragma once
// Reading an Alloy configuration file into its syntax tree.

#include <cstddef>
#include <expected>
#include <string_view>

#include "ov/alloy_syntax/lexer.hpp"
#include "ov/alloy_syntax/tree.hpp"

namespace ov::alloy_syntax {

// Blocks, arrays, objects, parentheses, calls, indexes, unary operators and chained "^"
// nest at most this deep.
inline constexpr std::size_t max_depth = 512;

// The tree of a whole file, or the first error of the lexer or the parser.
std::expected<AlloyBody, AlloyParseError> parse(std::string_view text);

}  // namespace ov::alloy_syntax
