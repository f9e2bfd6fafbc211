#pragma once
// The PromQL tokenizer. It follows Prometheus's own lexer state by state (braces, brackets and
// the colon of a subquery change what a character means), so that the same texts are refused.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ov::promql {

enum class Tok : std::uint8_t {
  eof, error, comma, colon, at,
  left_paren, right_paren, left_brace, right_brace, left_bracket, right_bracket,
  identifier, metric_identifier, number, duration, string,
  // operators
  add, sub, mul, div, mod, pow, eql, eqlc, neq, lss, lte, gtr, gte, eql_regex, neq_regex,
  land, lor, lunless, atan2,
  // aggregators
  sum, avg, count, min, max, group, stddev, stdvar, topk, bottomk, count_values, quantile,
  limitk, limit_ratio,
  // keywords
  offset, by, without, on, ignoring, group_left, group_right, bool_, start, end,
};

struct Token {
  Tok type = Tok::eof;
  std::size_t pos = 0;    // byte offset in the text
  std::string_view text;  // the token's own bytes; for an error, empty
  std::string message;    // for an error: what is wrong
};

// The tokens of a text up to and including its end, or up to the first lexical error, which is
// then the last token. Comments are dropped.
std::vector<Token> tokenize(std::string_view text);

// A short description of a token for messages: "identifier \"foo\"", "\"(\"", "end of input".
std::string describe(const Token& token);

}  // namespace ov::promql
