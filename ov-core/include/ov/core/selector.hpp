#pragma once
// Label selectors: `matchLabels` and `matchExpressions`, read from the command line's text form
// or a spec file's table form, written as JSON, and matched against label maps.

#include <compare>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ov/core/error.hpp"
#include "ov/core/glob.hpp"
#include "ov/core/names.hpp"

namespace ov::selector {

// The operators of an expression, in their fixed order.
enum class SelectorOp : std::uint8_t { In, NotIn, Exists, DoesNotExist, Glob, NotGlob, Gt, Lt };

// The operator's name in the table and JSON forms ("In", "NotIn", ...).
std::string_view op_name(SelectorOp op);

// One expression of a selector. Build it with make_expression, which checks it.
struct SelectorExpression {
  std::string key;
  SelectorOp op = SelectorOp::Exists;
  // In and NotIn: the values; Gt and Lt: the one integer text; otherwise empty.
  std::vector<std::string> values;
  // Glob and NotGlob: the compiled patterns, each keeping its text; otherwise empty.
  std::vector<glob::GlobPattern> patterns;
};

struct Selector {
  std::map<std::string, std::string> match_labels;
  std::vector<SelectorExpression> match_expressions;
  // A selector with neither labels nor expressions matches everything.
  bool empty() const { return match_labels.empty() && match_expressions.empty(); }
};

// The labels of whatever is being selected.
using LabelMap = std::map<std::string, std::string>;

// Reads the text form, e.g. "env=prod, tier in (web, api), !legacy, n>10".
Result<Selector> parse_text(std::string_view text);

// Reads the table form: an object with "matchLabels" and "matchExpressions".
Result<Selector> from_table(const nlohmann::json& value);

// The JSON form: "matchExpressions" only when there are expressions, "matchLabels" only when
// there are labels.
nlohmann::json to_json(const Selector& selector);

// True when every label and every expression matches the label map.
bool matches(const Selector& selector, const LabelMap& labels);

// Builds an expression from an operator name and value texts, checking operator, values and
// key in that order.
Result<SelectorExpression> make_expression(std::string key, std::string_view op_name,
                                           std::vector<std::string> values);

// True when the expression holds for the label map.
bool expression_matches(const SelectorExpression& expression, const LabelMap& labels);

// The value texts of the expression's JSON form (pattern texts for Glob and NotGlob).
std::vector<std::string> expression_values(const SelectorExpression& expression);

// The JSON array of "matchExpressions".
nlohmann::json expression_to_json(const std::vector<SelectorExpression>& expressions);

// The texts of JSON strings and integers of an array; else "values must be strings".
Result<std::vector<std::string>> value_strings(const nlohmann::json& array);

// The trimmed key and value on either side of the first `word` in `term`; nothing when the
// word is absent or the key holds one of "!<=>~(".
std::optional<std::pair<std::string_view, std::string_view>> split_term(std::string_view term,
                                                                        std::string_view word);

// The trimmed values of a parenthesised set "(a, b)".
Result<std::vector<std::string>> parse_value_set(std::string_view text);

// True for an optional "-" followed by one or more ASCII digits.
bool is_integer_text(std::string_view text);

// Compares two integer texts by value, exactly at any length; "-0" equals "0".
std::strong_ordering compare_integer_texts(std::string_view a, std::string_view b);

}  // namespace ov::selector
