#pragma once
// Glob patterns: "*" any run, "?" one character, "[...]" classes with ranges and "!" negation,
// "\" escapes. Patterns are compiled once and matched against whole texts.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/error.hpp"

namespace ov::glob {

// An inclusive range of characters; a single character has equal ends.
struct CharRange {
  char32_t first;
  char32_t last;
  bool operator==(const CharRange&) const = default;
};

// One compiled element of a pattern.
struct Token {
  enum class Kind { Literal, AnyChar, Star, Class };
  Kind kind = Kind::Literal;
  char32_t literal = 0;           // for Literal
  bool negated = false;           // for Class
  std::vector<CharRange> ranges;  // for Class, in the order written
};

// A compiled pattern with its text kept unchanged.
struct GlobPattern {
  std::string text;
  std::vector<Token> tokens;
};

// Compiles a pattern; fails with "trailing backslash", "unterminated [" or
// "reversed range {first}-{last}".
Result<GlobPattern> compile(std::string_view pattern);

// True when the pattern matches the whole text; `fold_case` makes ASCII letters match either
// case.
bool matches(const GlobPattern& pattern, std::string_view text, bool fold_case = false);

// Compiles each pattern in order; the first failure gives "glob {quoted pattern}: {message}".
Result<std::vector<GlobPattern>> compile_all(std::span<const std::string> patterns);

}  // namespace ov::glob
