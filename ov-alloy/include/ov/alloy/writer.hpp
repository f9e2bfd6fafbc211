#pragma once
// Alloy statements and values written back as Alloy text: tab indentation, blank lines before
// blocks, leading comments, short plain arrays and objects on one line, expressions exactly as
// they were written.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ov/alloy_syntax/tree.hpp"

namespace ov::alloy {

// The statements at a depth (that many tabs of indentation), every line ending in a line feed.
// A block's leading comments are written on the lines before it; the comments inside an
// expression kept as text are written with that text, and a reader gives them to no block.
std::string write_statements(const std::vector<alloy_syntax::AlloyStatement>& statements,
                             std::size_t depth);

// One value at a depth (the depth of the line it starts on).
std::string write_expr(const alloy_syntax::AlloyExpr& expr, std::size_t depth);

// An object key: bare when it is an identifier other than null, true and false, else quoted.
std::string write_key(std::string_view key);

// The text as an Alloy string literal.
std::string quote_string(std::string_view text);

}  // namespace ov::alloy
