#pragma once
// The tokens and line comments of an Alloy configuration file, and the one error type of the
// Alloy syntax with its "line:column: message" form.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ov::alloy_syntax {

enum class TokenKind { ident, string, number, punct, eof };

struct AlloyToken {
  TokenKind kind = TokenKind::eof;
  // ident: as written; string: the decoded content; number: as written; punct: the operator.
  std::string text;
  std::size_t start = 0;  // byte offsets of the first byte and just after the last
  std::size_t end = 0;
  bool newline_before = true;  // a line feed stands between the previous token and this one
};

// One "//" comment: where it starts and its text (one leading blank and trailing white space
// removed).
struct AlloyComment {
  std::size_t offset = 0;
  std::string text;
};

struct AlloyLexed {
  std::vector<AlloyToken> tokens;  // ends with the one eof token
  std::vector<AlloyComment> comments;
};

// An error of the lexer or the parser; columns count characters.
struct AlloyParseError {
  std::string message;
  std::size_t line = 1;
  std::size_t column = 1;

  // "{line}:{column}: {message}".
  std::string display() const;
};

// The tokens and line comments of a whole text, or its first lexical error.
std::expected<AlloyLexed, AlloyParseError> lex(std::string_view text);

// The error for a message at a byte offset of the text.
AlloyParseError error_at(std::string_view text, std::size_t offset, std::string message);

// True for a non-empty text made of an identifier start and identifier continuations (ASCII
// letters, "_", Unicode Alphabetic from U+00AA; digits, and Numeric from U+00B2, after the first).
bool is_identifier(std::string_view text);

}  // namespace ov::alloy_syntax
