/*
 * Converts the text of number and duration tokens to doubles and gives no value for text it
 * refuses. number_value first handles inf and nan in any case, then tries an integer with a base
 * prefix or a leading-zero octal, and then a decimal float. Both readings use the same underscore
 * rule. duration_value adds up unit-suffixed integers in nanoseconds. The units must come in
 * strictly decreasing size, and the total must be non-zero and fit a signed 64-bit count. It
 * returns the total in seconds.
 */
#include "literals.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace ov::promql {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Underscores only between digits, or after a base prefix (Go's rule).
bool underscores_ok(std::string_view s) {
  // saw is the class of the last character: '0' a digit or base prefix, '_' an underscore, '!'
  // anything else, '^' the start. "1_000" passes. "1__0" fails at the second '_', "1_" fails at
  // the end and "1_.5" fails at '.'.
  char saw = '^';
  std::size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    // Hex letters count as digits only after 0x. In "1e_5", 'e' sets '!', so the '_' after it
    // fails.
    if (is_digit(s[i]) || (hex && lower(s[i]) >= 'a' && lower(s[i]) <= 'f')) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// A leading '0' followed by more digits means octal: "010" gives 8 and "08" fails. "0" alone gives
// 0. A prefix needs at least one more character, so "0x" fails here, as does "1.5", which then
// goes to float_value.
std::optional<double> integer_value(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t base = 10;
  std::string_view digits = s;
  if (s[0] == '0') {
    if (s.size() >= 3 && lower(s[1]) == 'x') base = 16, digits = s.substr(2);
    else if (s.size() >= 3 && lower(s[1]) == 'b') base = 2, digits = s.substr(2);
    else if (s.size() >= 3 && lower(s[1]) == 'o') base = 8, digits = s.substr(2);
    else base = 8, digits = s.substr(1);
  }
  bool underscores = false;
  std::uint64_t n = 0;
  constexpr std::uint64_t max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  for (const char c : digits) {
    std::uint64_t d = 0;
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (is_digit(c)) d = static_cast<std::uint64_t>(c - '0');
    else if (lower(c) >= 'a' && lower(c) <= 'z') d = static_cast<std::uint64_t>(lower(c) - 'a' + 10);
    else return std::nullopt;
    if (d >= base) return std::nullopt;
    // Keeps n ≤ INT64_MAX without overflow, because n*base+d ≤ max exactly when n ≤ (max−d)/base.
    if (n > (max - d) / base) return std::nullopt;
    n = n * base + d;
  }
  // The underscore rule is checked on the whole text, including the prefix.
  if (underscores && !underscores_ok(s)) return std::nullopt;
  // Values above 2^53 may lose precision when converted to double.
  return static_cast<double>(n);
}

// A decimal float as Go's ParseFloat reads it: digits with at most one dot, an optional
// exponent, underscores between digits; a hexadecimal mantissa needs a "p" exponent, which the
// tokenizer never lets through.
std::optional<double> float_value(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // A hex mantissa is refused outright. At least one character must follow "0x".
  if (i + 2 < s.size() && s[i] == '0' && lower(s[i + 1]) == 'x') return std::nullopt;
  bool saw_dot = false;
  bool saw_digits = false;
  // Underscores are skipped. A second dot ends the scan short of the end, so the text is refused
  // below.
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '_') continue;
    if (c == '.') {
      if (saw_dot) break;
      saw_dot = true;
      continue;
    }
    if (!is_digit(c)) break;
    saw_digits = true;
  }
  if (!saw_digits) return std::nullopt;
  // The exponent needs a digit after its optional sign, so "1e+" is refused.
  if (i < s.size() && lower(s[i]) == 'e') {
    ++i;
    if (i >= s.size()) return std::nullopt;
    if (s[i] == '+' || s[i] == '-') ++i;
    if (i >= s.size() || !is_digit(s[i])) return std::nullopt;
    while (i < s.size() && (is_digit(s[i]) || s[i] == '_')) ++i;
  }
  if (i != s.size()) return std::nullopt;
  if (s.find('_') != std::string_view::npos && !underscores_ok(s)) return std::nullopt;
  std::string plain;
  for (const char c : s)
    if (c != '_') plain.push_back(c);
  // strtod parses an underscore-free copy. Overflow to infinity, e.g. "1e400", is refused.
  const double value = std::strtod(plain.c_str(), nullptr);
  if (std::isinf(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> number_value(std::string_view token) {
  std::string lowered(token);
  for (char& c : lowered) c = lower(c);
  // Only inf and nan are matched case-insensitively. Integers are tried first, so "0x1F" gives 31
  // and "2.5" falls through to float_value.
  if (lowered == "inf") return std::numeric_limits<double>::infinity();
  if (lowered == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (auto n = integer_value(token)) return n;
  return float_value(token);
}

std::optional<double> duration_value(std::string_view s) {
  struct Unit {
    std::string_view name;
    int rank;
    std::uint64_t nanos;
  };
  constexpr std::uint64_t second = 1'000'000'000;
  // Each unit must have a higher rank than the one before it: "1h30m" passes, while "30m1h" and
  // "1m1m" fail. Sizes are in nanoseconds.
  constexpr Unit units[] = {
      {"y", 1, 365 * 24 * 3600 * second}, {"w", 2, 7 * 24 * 3600 * second},
      {"d", 3, 24 * 3600 * second},       {"h", 4, 3600 * second},
      {"m", 5, 60 * second},              {"s", 6, second},
      {"ms", 7, 1'000'000},
  };
  if (s == "0") return std::nullopt;  // zero is no duration here
  std::uint64_t total = 0;
  int last_rank = 0;
  while (!s.empty()) {
    std::size_t i = 0;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == 0) return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < i; ++k) {
      const auto d = static_cast<std::uint64_t>(s[k] - '0');
      // Refuses a digit run whose value would overflow 64 bits.
      if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
      v = v * 10 + d;
    }
    s.remove_prefix(i);
    std::size_t j = 0;
    while (j < s.size() && !is_digit(s[j])) ++j;
    const std::string_view name = s.substr(0, j);
    s.remove_prefix(j);
    const Unit* unit = nullptr;
    for (const auto& u : units)
      if (u.name == name) unit = &u;
    if (!unit || unit->rank <= last_rank) return std::nullopt;
    last_rank = unit->rank;
    // Keeps each product ≤ 2^63. Since the total stays ≤ INT64_MAX after each step, the sum never
    // wraps.
    if (v > (std::uint64_t{1} << 63) / unit->nanos) return std::nullopt;
    total += v * unit->nanos;
    if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  }
  // Any total of zero is refused too, e.g. "0s".
  if (total == 0) return std::nullopt;
  // Whole seconds and the leftover nanoseconds are converted separately: "1m500ms" is 60.5e9 ns,
  // which gives 60 + 0.5 = 60.5.
  return static_cast<double>(total / second) + static_cast<double>(total % second) / 1e9;
}

}  // namespace ov::promql
