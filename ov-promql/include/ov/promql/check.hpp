#pragma once
// The PromQL check of alert rules: whether Prometheus's parser would accept an expression, with
// its syntax, function table, type rules and label matchers. Nothing is evaluated.
// The verdicts to match are Prometheus 3.0.1's, kept in tests/data/cases.jsonl and made by the
// Go program in tests/oracle/ (`go run . gather | go run .`), which the build never needs.

#include <string_view>

#include "ov/core/error.hpp"

namespace ov::promql {

// The deepest nesting of parentheses, calls, aggregations and operators that is checked; deeper
// expressions are refused.
inline constexpr int max_depth = 256;

// Succeeds when the text is one valid PromQL expression; else a plain error
// "{line}:{column}: {message}" at the first problem found.
Result<void> check(std::string_view text);

}  // namespace ov::promql
