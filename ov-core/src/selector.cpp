/*
 * Parses label selectors from a comma-separated text form or from a JSON table, converts them back
 * to JSON, and tests them against a label map. Both parsers fill one Selector: plain key=value
 * pairs go into match_labels, and everything else becomes a SelectorExpression built by
 * make_expression, which checks the operator's value count, compiles glob patterns and checks the
 * key. A selector matches only when every label pair and every expression holds, so an empty
 * selector matches any map. Values of the host.name label compare without regard to ASCII case,
 * and Gt and Lt compare integer texts by sign and digit count without converting them to machine
 * integers.
 */
#include "ov/core/selector.hpp"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

#include "ov/core/ascii.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"

namespace ov::selector {

namespace {

// Indexed by SelectorOp's numeric value in both directions (op_name and make_expression), so the
// order here must match the enum's order.
constexpr std::array<std::string_view, 8> op_names = {
    "In", "NotIn", "Exists", "DoesNotExist", "Glob", "NotGlob", "Gt", "Lt",
};

// The operator tokens of the text form, in the order they are looked for: the longer tokens
// come before the ones they contain.
struct OpToken {
  std::string_view token;
  SelectorOp op;
};
// read_term tries these in list order and takes the first one found anywhere in the term, not the
// leftmost one: in a>b=c the = wins, giving key a>b and value c.
constexpr std::array<OpToken, 7> op_tokens = {{
    {"!~=", SelectorOp::NotGlob},
    {"~=", SelectorOp::Glob},
    {"!=", SelectorOp::NotIn},
    {"==", SelectorOp::In},
    {"=", SelectorOp::In},
    {">", SelectorOp::Gt},
    {"<", SelectorOp::Lt},
}};

// The label whose values compare without regard to ASCII case: host names are
// case-insensitive.
constexpr std::string_view host_name_key = "host.name";

bool values_equal(std::string_view key, std::string_view a, std::string_view b) {
  return key == host_name_key ? ascii::iequals(a, b) : a == b;
}

// Splits the text at commas outside parentheses.
Result<std::vector<std::string_view>> split_terms(std::string_view text) {
  std::vector<std::string_view> terms;
  // depth counts the open parentheses, so the comma in env in (a,b),tier stays inside the first
  // term.
  std::size_t depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) return fail_plain("unbalanced )");
      --depth;
    } else if (c == ',' && depth == 0) {
      terms.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (depth > 0) return fail_plain("unbalanced (");
  // Text that is blank as a whole yields no terms, which gives a selector that matches everything;
  // a blank piece between commas is kept and later rejected by parse_text.
  if (utf8::trim(text).empty()) return std::vector<std::string_view>{};
  terms.push_back(text.substr(start));
  return terms;
}

// Reads one trimmed, non-empty term of the text form into the selector.
Result<void> read_term(std::string_view term, Selector& out) {
  auto append = [&](Result<SelectorExpression> expression) -> Result<void> {
    if (!expression) return fail(std::move(expression.error()));
    out.match_expressions.push_back(std::move(*expression));
    return {};
  };

  // Callers pass trimmed, non-empty terms, so front() is valid; !key asks for the key to be
  // absent.
  if (term.front() == '!') {
    const std::string_view key = utf8::trim(term.substr(1));
    if (auto ok = check_label_key(key); !ok) return ok;
    return append(make_expression(std::string(key), "DoesNotExist", {}));
  }

  // split_term declines when the text before the word holds an operator character, so note=a in
  // (b) falls through and becomes the equality note = a in (b).
  for (auto [word, op] : {std::pair{std::string_view(" notin "), std::string_view("NotIn")},
                          std::pair{std::string_view(" in "), std::string_view("In")}}) {
    if (auto split = split_term(term, word)) {
      auto values = parse_value_set(split->second);
      if (!values) return fail(std::move(values.error()));
      return append(make_expression(std::string(split->first), op, std::move(*values)));
    }
  }

  for (const OpToken& token : op_tokens) {
    const std::size_t at = term.find(token.token);
    if (at == std::string_view::npos) continue;
    const std::string key(utf8::trim(term.substr(0, at)));
    const std::string value(utf8::trim(term.substr(at + token.token.size())));
    const bool is_equality = token.token == "=" || token.token == "==";
    // Only = and == accept an empty value: k= is kept as In with the single empty value, while k<
    // is an error.
    if (value.empty() && !is_equality)
      return fail_plain(fmt::format("term {} needs a value", ov::quoted(term)));
    if (is_equality) {
      // A second value for a key, or an empty value, cannot be a plain label: it becomes an
      // expression so that nothing the user wrote is dropped.
      if (out.match_labels.contains(key) || value.empty())
        return append(make_expression(key, "In", {value}));
      if (auto ok = check_label_key(key); !ok) return ok;
      out.match_labels.emplace(key, value);
      return {};
    }
    return append(make_expression(key, op_name(token.op), {value}));
  }

  // A term with no operator word or token is a bare key that must exist.
  if (auto ok = check_label_key(term); !ok) return ok;
  return append(make_expression(std::string(term), "Exists", {}));
}

// Every key is checked, and every value must be a JSON string; numbers are not turned into text
// here, unlike expression values.
Result<void> read_match_labels(const nlohmann::json& labels, Selector& out) {
  if (!labels.is_object()) return fail_plain("matchLabels must be a table");
  for (const auto& [key, value] : labels.items()) {
    if (auto ok = check_label_key(key); !ok) return ok;
    if (!value.is_string()) return fail_plain(fmt::format("matchLabels.{} must be a string", key));
    out.match_labels.emplace(key, value.get<std::string>());
  }
  return {};
}

Result<SelectorExpression> read_table_expression(const nlohmann::json& item) {
  if (!item.is_object()) return fail_plain("expression must be a table");
  // Unknown members are rejected before the required ones are looked up, so a misspelled values
  // field is reported by name instead of being ignored.
  for (const auto& [name, value] : item.items()) {
    if (name != "key" && name != "operator" && name != "values")
      return fail_plain("unknown expression field " + ov::quoted(name));
  }
  const auto key = item.find("key");
  if (key == item.end() || !key->is_string()) return fail_plain("expression needs key");
  const auto op = item.find("operator");
  if (op == item.end() || !op->is_string()) return fail_plain("expression needs operator");
  std::vector<std::string> values;
  // values is optional; when it is absent, the empty vector lets make_expression decide, so Exists
  // passes and In fails for lack of values.
  if (const auto found = item.find("values"); found != item.end()) {
    if (!found->is_array()) return fail_plain("values must be an array");
    auto texts = value_strings(*found);
    if (!texts) return fail(std::move(texts.error()));
    values = std::move(*texts);
  }
  return make_expression(key->get<std::string>(), op->get_ref<const std::string&>(),
                         std::move(values));
}

Result<void> read_match_expressions(const nlohmann::json& expressions, Selector& out) {
  if (!expressions.is_array()) return fail_plain("matchExpressions must be an array");
  for (const nlohmann::json& item : expressions) {
    auto expression = read_table_expression(item);
    if (!expression) return fail(std::move(expression.error()));
    out.match_expressions.push_back(std::move(*expression));
  }
  return {};
}

bool any_value_equal(const SelectorExpression& e, std::string_view v) {
  for (const std::string& value : e.values)
    if (values_equal(e.key, value, v)) return true;
  return false;
}

bool any_pattern_matches(const SelectorExpression& e, std::string_view v) {
  const bool fold = e.key == host_name_key;
  for (const glob::GlobPattern& pattern : e.patterns)
    if (glob::matches(pattern, v, fold)) return true;
  return false;
}

// Splits an integer text into sign and magnitude without leading zeros; zero is never negative.
std::pair<bool, std::string_view> sign_and_magnitude(std::string_view text) {
  // -007 gives (true, 7), while -0 and 000 both give (false, empty), so every zero compares equal.
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  while (!text.empty() && text.front() == '0') text.remove_prefix(1);
  if (text.empty()) negative = false;
  return {negative, text};
}

std::strong_ordering compare_magnitudes(std::string_view a, std::string_view b) {
  // Magnitudes carry no leading zeros, so more digits means a larger number; equal lengths compare
  // byte by byte, which is numeric order for digit strings. For example, 12 beats 9 by length, and
  // 12 is below 19 by compare.
  if (a.size() != b.size()) return a.size() <=> b.size();
  const int c = a.compare(b);
  return c < 0   ? std::strong_ordering::less
         : c > 0 ? std::strong_ordering::greater
                 : std::strong_ordering::equal;
}

}  // namespace

std::string_view op_name(SelectorOp op) { return op_names[static_cast<std::size_t>(op)]; }

Result<Selector> parse_text(std::string_view text) {
  auto terms = split_terms(text);
  if (!terms) return fail(std::move(terms.error()));
  Selector out;
  for (std::string_view raw : *terms) {
    // Each term is trimmed here, which read_term relies on; a, and a,,b both fail with empty term.
    const std::string_view term = utf8::trim(raw);
    if (term.empty()) return fail_plain("empty term");
    if (auto ok = read_term(term, out); !ok) return fail(std::move(ok.error()));
  }
  return out;
}

Result<Selector> from_table(const nlohmann::json& value) {
  if (!value.is_object()) return fail_plain("selector must be a table");
  Selector out;
  // Members come in ascending byte order of their names, so the first fault is well defined.
  for (const auto& [name, member] : value.items()) {
    Result<void> ok;
    if (name == "matchLabels")
      ok = read_match_labels(member, out);
    else if (name == "matchExpressions")
      ok = read_match_expressions(member, out);
    else
      return fail_plain("unknown selector field " + ov::quoted(name));
    if (!ok) return fail(std::move(ok.error()));
  }
  return out;
}

nlohmann::json to_json(const Selector& selector) {
  // Empty members are left out, so an empty selector serializes as {}.
  nlohmann::json out = nlohmann::json::object();
  if (!selector.match_expressions.empty())
    out["matchExpressions"] = expression_to_json(selector.match_expressions);
  if (!selector.match_labels.empty()) out["matchLabels"] = selector.match_labels;
  return out;
}

bool matches(const Selector& selector, const LabelMap& labels) {
  // Every label pair and every expression must hold, and the first failure returns false.
  for (const auto& [key, value] : selector.match_labels) {
    const auto found = labels.find(key);
    if (found == labels.end() || !values_equal(key, value, found->second)) return false;
  }
  for (const SelectorExpression& expression : selector.match_expressions)
    if (!expression_matches(expression, labels)) return false;
  return true;
}

Result<SelectorExpression> make_expression(std::string key, std::string_view name,
                                           std::vector<std::string> values) {
  SelectorExpression out;
  std::size_t i = 0;
  while (i < op_names.size() && op_names[i] != name) ++i;
  if (i == op_names.size()) return fail_plain("unknown operator " + ov::quoted(name));
  out.op = static_cast<SelectorOp>(i);

  // Value counts per operator: the set and glob operators need at least one value, Exists and
  // DoesNotExist take none, and Gt and Lt need exactly one integer text such as -12.
  switch (out.op) {
    case SelectorOp::In:
    case SelectorOp::NotIn:
    case SelectorOp::Glob:
    case SelectorOp::NotGlob:
      if (values.empty())
        return fail_plain(fmt::format("operator {} needs at least one value", name));
      break;
    case SelectorOp::Exists:
    case SelectorOp::DoesNotExist:
      if (!values.empty()) return fail_plain(fmt::format("operator {} takes no values", name));
      break;
    case SelectorOp::Gt:
    case SelectorOp::Lt:
      if (values.size() != 1 || !is_integer_text(values.front()))
        return fail_plain(fmt::format("operator {} needs exactly one integer value", name));
      break;
  }
  // Glob operators keep compiled patterns instead of values; expression_values recovers their
  // texts.
  if (out.op == SelectorOp::Glob || out.op == SelectorOp::NotGlob) {
    auto patterns = glob::compile_all(values);
    if (!patterns) return fail(std::move(patterns.error()));
    out.patterns = std::move(*patterns);
  } else {
    out.values = std::move(values);
  }

  // The key is checked last, so when an expression has both a bad operator or value count and a
  // bad key, the operator error is the one reported.
  if (auto ok = check_label_key(key); !ok) return fail(std::move(ok.error()));
  out.key = std::move(key);
  return out;
}

bool expression_matches(const SelectorExpression& e, const LabelMap& labels) {
  const auto found = labels.find(e.key);
  const bool present = found != labels.end();
  switch (e.op) {
    case SelectorOp::In: return present && any_value_equal(e, found->second);
    // An absent key satisfies NotIn, NotGlob and DoesNotExist and fails every other operator.
    case SelectorOp::NotIn: return !present || !any_value_equal(e, found->second);
    case SelectorOp::Exists: return present;
    case SelectorOp::DoesNotExist: return !present;
    case SelectorOp::Glob: return present && any_pattern_matches(e, found->second);
    case SelectorOp::NotGlob: return !present || !any_pattern_matches(e, found->second);
    // A label value that is not integer text fails both Gt and Lt instead of raising an error; x >
    // 5 holds only when x is present with a value such as 7.
    case SelectorOp::Gt:
      return present && is_integer_text(found->second) &&
             compare_integer_texts(found->second, e.values.front()) > 0;
    case SelectorOp::Lt:
      return present && is_integer_text(found->second) &&
             compare_integer_texts(found->second, e.values.front()) < 0;
  }
  // Reached only for a value outside the enum.
  return false;
}

std::vector<std::string> expression_values(const SelectorExpression& expression) {
  if (expression.op == SelectorOp::Glob || expression.op == SelectorOp::NotGlob) {
    std::vector<std::string> out;
    out.reserve(expression.patterns.size());
    for (const glob::GlobPattern& pattern : expression.patterns) out.push_back(pattern.text);
    return out;
  }
  return expression.values;
}

nlohmann::json expression_to_json(const std::vector<SelectorExpression>& expressions) {
  nlohmann::json out = nlohmann::json::array();
  for (const SelectorExpression& e : expressions) {
    nlohmann::json item = {{"key", e.key}, {"operator", op_name(e.op)}};
    // Exists and DoesNotExist carry no values member, which matches what read_table_expression
    // accepts for them.
    if (e.op != SelectorOp::Exists && e.op != SelectorOp::DoesNotExist)
      item["values"] = expression_values(e);
    out.push_back(std::move(item));
  }
  return out;
}

Result<std::vector<std::string>> value_strings(const nlohmann::json& array) {
  std::vector<std::string> out;
  for (const nlohmann::json& item : array) {
    // Integers become their decimal text, so a JSON array such as [5] works with Gt and Lt.
    // Unsigned is tested first because nlohmann also reports unsigned numbers as integers, and
    // values above the int64 range must go through uint64. Floats, booleans and null are rejected.
    if (item.is_string())
      out.push_back(item.get<std::string>());
    else if (item.is_number_unsigned())
      out.push_back(std::to_string(item.get<std::uint64_t>()));
    else if (item.is_number_integer())
      out.push_back(std::to_string(item.get<std::int64_t>()));
    else
      return fail_plain("values must be strings");
  }
  return out;
}

std::optional<std::pair<std::string_view, std::string_view>> split_term(std::string_view term,
                                                                        std::string_view word) {
  // Only the first occurrence of word splits the term.
  const std::size_t at = term.find(word);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view key = utf8::trim(term.substr(0, at));
  // A key that holds an operator character means the word sits inside the value of another form,
  // so the caller goes on to try the other forms.
  if (key.find_first_of("!<=>~(") != std::string_view::npos) return std::nullopt;
  return std::pair{key, utf8::trim(term.substr(at + word.size()))};
}

Result<std::vector<std::string>> parse_value_set(std::string_view text) {
  // The set must be in parentheses, and every inner comma splits, so nested parentheses are not
  // honoured: (a, b) gives a and b, while () and (a,,b) fail on the empty value.
  if (text.size() < 2 || text.front() != '(' || text.back() != ')')
    return fail_plain("expected (values) in " + ov::quoted(text));
  const std::string_view inner = text.substr(1, text.size() - 2);
  std::vector<std::string> values;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = inner.find(',', start);
    const std::string_view piece = utf8::trim(
        inner.substr(start, comma == std::string_view::npos ? inner.npos : comma - start));
    if (piece.empty()) return fail_plain("empty value in set");
    values.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return values;
}

bool is_integer_text(std::string_view text) {
  // One optional leading minus and at least one digit: -0 and 007 pass, while -, +1 and 1.5 fail.
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::strong_ordering compare_integer_texts(std::string_view a, std::string_view b) {
  const auto [a_negative, a_magnitude] = sign_and_magnitude(a);
  const auto [b_negative, b_magnitude] = sign_and_magnitude(b);
  if (a_negative != b_negative)
    return a_negative ? std::strong_ordering::less : std::strong_ordering::greater;
  const std::strong_ordering by_magnitude = compare_magnitudes(a_magnitude, b_magnitude);
  // When both are negative, the larger magnitude is the smaller number, so the ordering is
  // flipped: -12 against -9 compares 12 > 9 and returns less.
  return a_negative ? 0 <=> by_magnitude : by_magnitude;
}

// Compares the JSON forms, so expression order matters, glob patterns compare by their text,
// host.name values compare exactly rather than ignoring case, and 7 differs from 07.
bool operator==(const Selector& a, const Selector& b) { return to_json(a) == to_json(b); }

}  // namespace ov::selector
