#pragma once
// The shallow JavaScript tokenizer shared by the module scan (here) and the test-script check
// (ov-runner): identifiers, decoded strings, punctuation and opaque runs (numbers, regular
// expressions, template parts), with byte offsets, brace depth and line. Our own, because its
// rules (what starts a regular expression, how strings are decoded, how lines are counted) must
// hold exactly; the two callers differ in a few of them, named in `TokenRules`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ov::js_module {

// The kind of a token.
enum class JsTokenKind : std::uint8_t { Ident, Str, Punct, Other };

// One token: the source slice of an identifier, the decoded value of a string, the text of a
// punctuation ("...", "?." or one character), nothing for a number, regular expression or
// template part. Offsets are bytes; `depth` is the brace depth before the token.
struct JsToken {
  JsTokenKind kind;
  std::string text;
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint32_t depth = 0;
  std::uint32_t line = 1;
  bool operator==(const JsToken&) const = default;
};

// Where the module scan and the script check read a script differently.
struct TokenRules {
  bool spread_token = false;        // "..." is one punctuation, not three "."
  bool default_before_regex = false;  // a "/" after "default" starts a regular expression
  bool carriage_return_escape = false;  // "\r" in a string decodes to CR, not to "r"
  // An unterminated string, regular expression or block comment is an error; otherwise it ends
  // with the text (a template literal that does not end is always an error).
  bool strict_end = false;
};

inline constexpr TokenRules module_scan_rules{.spread_token = true,
                                              .default_before_regex = true,
                                              .carriage_return_escape = true,
                                              .strict_end = true};
inline constexpr TokenRules script_check_rules{};

// Why a text could not be tokenized ("unterminated string", "unterminated template literal",
// "unterminated regular expression", "unterminated block comment"), and on which line.
struct TokenFailure {
  std::uint32_t line = 0;
  std::string message;
};

// The tokens of a text in text order, or its first failure under `rules`.
std::expected<std::vector<JsToken>, TokenFailure> tokenize_text(std::string_view text,
                                                                const TokenRules& rules);

}  // namespace ov::js_module
