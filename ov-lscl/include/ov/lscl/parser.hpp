#pragma once
// Reading a Logstash pipeline configuration into its syntax tree, with the checks Logstash
// itself applies before it runs a pipeline.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "ov/lscl/tree.hpp"

namespace ov::lscl {

// Blocks, branches, arrays, hashes and parentheses nest at most this deep.
inline constexpr std::size_t max_depth = 512;

// The one error of a parse: a syntax error at the furthest offset the grammar reached, or the
// first check that failed. Line and column count from 1, columns in characters.
struct LsclParseError {
  std::string message;
  std::size_t line = 1;
  std::size_t column = 1;
  std::size_t offset = 0;

  // "{message} at line {line}, column {column}".
  std::string text() const;
};

// The tree of one configuration text, or its error. support_escapes decides how string ids
// compare in the duplicate-id check; the grammar does not depend on it.
std::expected<LsclConfig, LsclParseError> parse_config(std::string_view text,
                                                       bool support_escapes);

// The error for a message at a byte offset of the text: the offset is limited to the text and
// moved back to the first byte of its character; line and column are counted from 1.
LsclParseError error_at(std::string_view text, std::size_t offset, std::string message);

}  // namespace ov::lscl
