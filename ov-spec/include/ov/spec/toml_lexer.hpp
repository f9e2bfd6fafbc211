#pragma once
// A small TOML lexer: the tokens of a TOML text with their places, aware of whether a key or a
// value stands next. The loader runs it before the TOML library, to refuse what the library
// cannot take safely (very long key paths, deep brackets, non-ASCII outside strings and
// comments); the comment collector of the canonical form walks its tokens.
//
// Our own because no TOML library hands out its tokens with comments and places.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::toml {

// What a token is.
enum class TokenKind : std::uint8_t {
  bare_key,           // a bare key (letters, digits, "-", "_") where a key stands
  string,             // a string in one of its four forms, as a key or a value
  atom,               // a number, boolean, date or time where a value stands, as written
  dot,                // "." between the segments of a key
  equals,             // "="
  comma,              // ","
  table_open,         // "[" opening a [table] header
  table_close,        // "]" closing it
  array_table_open,   // "[[" opening an [[array of tables]] header
  array_table_close,  // "]]" closing it
  array_open,         // "[" of an array value
  array_close,        // "]" of an array value
  inline_open,        // "{" of an inline table
  inline_close,       // "}" of an inline table
  comment,            // "#" to the end of its line, the line break not included
  newline,            // "\n" or "\r\n"
  end,                // the end of the text
};

// The four forms of a TOML string.
enum class StringForm : std::uint8_t { basic, literal, multiline_basic, multiline_literal };

// One token, pointing into the lexed text.
struct Token {
  TokenKind kind = TokenKind::end;
  StringForm form = StringForm::basic;  // for strings
  bool key = false;                     // a bare key, or a string standing where a key does
  std::string_view text;                // as written, quotes included
  std::size_t offset = 0;               // of its first byte
  std::uint32_t line = 1;               // 1 + the line feeds before it
};

// Why lexing stopped: a message and its place.
struct LexError {
  std::string message;
  std::size_t offset = 0;
  std::uint32_t line = 1;
  bool too_deep = false;  // a nesting limit, not a fault of the syntax
};

// Walks a text token by token. Malformed TOML still lexes (the TOML reader judges it); only a
// non-ASCII character outside strings and comments stops the lexer.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}
  // The next token; `end` once the text is used up, then again on every call.
  std::expected<Token, LexError> next();

 private:
  enum class Mode : std::uint8_t { key, value };
  Token make(TokenKind kind, std::size_t start, std::size_t end);
  Token lex_string(std::size_t start);
  std::size_t run_end(std::size_t pos, std::string_view stops) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  Mode mode_ = Mode::key;
  bool in_header_ = false;
  bool array_header_ = false;
  bool line_has_token_ = false;  // a token other than white space stands earlier on this line
  std::vector<char> open_;       // the open "[" and "{" of values, innermost last
};

// The text of a key token: a bare key as it is, a quoted key with its escapes decoded; nothing
// for another token or an invalid escape.
std::optional<std::string> key_text(const Token& token);

// Checks the nesting a TOML reader would build: the depth of every value (header segments, key
// segments and brackets; the root table is depth 0) must not pass `max_depth`, else
// "nesting deeper than {max_depth}" at the token that passes it. Also stops where the lexer does.
std::optional<LexError> check_nesting(std::string_view text, std::size_t max_depth);

}  // namespace ov::toml
