#include "parse/yaml_scalars.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string>

namespace ov::yaml {

namespace {

using json = nlohmann::json;
using Why = parse::NumberFault::Why;

bool one_of(std::string_view s, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (s == w) return true;
  return false;
}

std::optional<bool> resolve_bool(std::string_view s, Schema schema) {
  if (one_of(s, {"true", "True", "TRUE"})) return true;
  if (one_of(s, {"false", "False", "FALSE"})) return false;
  if (schema == Schema::yaml11) {
    if (one_of(s, {"yes", "Yes", "YES", "on", "On", "ON"})) return true;
    if (one_of(s, {"no", "No", "NO", "off", "Off", "OFF"})) return false;
  }
  return std::nullopt;
}

bool is_null(std::string_view s) { return one_of(s, {"", "~", "null", "Null", "NULL"}); }

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// An integer literal taken apart: its sign, its base and its digits without underscores.
struct IntegerText {
  bool negative = false;
  int base = 10;
  std::string digits;
};

// `s`, a run of digits of `base`: YAML 1.1 lets underscores stand anywhere among them (they are
// ignored), YAML 1.2 core none. At least one digit.
std::optional<std::string> digit_run(std::string_view s, int base, Schema schema) {
  std::string digits;
  for (char c : s) {
    if (c == '_' && schema == Schema::yaml11) continue;
    if (digit_value(c) >= base) return std::nullopt;
    digits += c;
  }
  if (digits.empty()) return std::nullopt;
  return digits;
}

// YAML 1.1: [-+]? then 0b binary, 0x hexadecimal, 0 and octal, or decimal ("0" or a first digit
// from 1). YAML 1.2 core: [-+]? decimal, or unsigned 0o octal and 0x hexadecimal.
std::optional<IntegerText> integer_text(std::string_view s, Schema schema) {
  IntegerText out;
  std::string_view body = s;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    out.negative = body[0] == '-';
    body.remove_prefix(1);
  }
  const bool signed_text = body.size() != s.size();
  std::string_view digits = body;
  if (body.size() > 2 && body[0] == '0' && body[1] == 'x') {
    if (schema == Schema::core12 && signed_text) return std::nullopt;
    out.base = 16;
    digits = body.substr(2);
  } else if (schema == Schema::yaml11 && body.size() > 2 && body[0] == '0' && body[1] == 'b') {
    out.base = 2;
    digits = body.substr(2);
  } else if (schema == Schema::yaml11 && body.size() > 1 && body[0] == '0') {
    out.base = 8;
  } else if (schema == Schema::core12 && body.size() > 2 && body[0] == '0' && body[1] == 'o') {
    if (signed_text) return std::nullopt;
    out.base = 8;
    digits = body.substr(2);
  } else if (schema == Schema::yaml11 && !body.empty() && body[0] == '_') {
    return std::nullopt;  // a decimal integer starts with a digit
  }
  auto run = digit_run(digits, out.base, schema);
  if (!run) return std::nullopt;
  out.digits = std::move(*run);
  return out;
}

// An integer from its digits: unsigned when 0 or more, signed below 0, a float past 64 bits.
// Outside the signed 64-bit range it is inexact: a layer holds no such integer.
Resolved make_integer(const IntegerText& integer) {
  const std::string& digits = integer.digits;
  constexpr std::uint64_t i64_limit = std::uint64_t{1} << 63;
  std::uint64_t magnitude = 0;
  const auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, integer.base);
  if (ec == std::errc() && end == digits.data() + digits.size()) {
    if (!integer.negative || magnitude == 0) {
      if (magnitude >= i64_limit) return {json(magnitude), Why::outside_i64};
      return {json(magnitude), std::nullopt};
    }
    if (magnitude == i64_limit)
      return {json(std::numeric_limits<std::int64_t>::min()), std::nullopt};
    if (magnitude < i64_limit) return {json(-static_cast<std::int64_t>(magnitude)), std::nullopt};
  }
  double value = 0;
  for (char c : digits) value = value * integer.base + digit_value(c);
  return {json(integer.negative ? -value : value), Why::outside_i64};
}

// The infinities ([-+]? then .inf, .Inf or .INF) and NaNs (.nan, .NaN, .NAN), floats in both
// schemas; they stay text, as no JSON value holds them.
std::optional<Resolved> resolve_non_finite(std::string_view s) {
  std::string_view body = s;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) body.remove_prefix(1);
  if (one_of(body, {".inf", ".Inf", ".INF"}) ||
      (body.size() == s.size() && one_of(body, {".nan", ".NaN", ".NAN"})))
    return Resolved{json(s), Why::non_finite};
  return std::nullopt;
}

// How a decimal float may be written.
struct FloatForm {
  bool needs_dot = false;    // YAML 1.1 plain floats have a "."
  bool underscores = false;  // YAML 1.1: "_" among the digits before the "." (after the first)
};

// [-+]? digits? ("." digits?)? ([eE][-+]? digits)?, with a digit before the exponent. One past
// the range of a double stays text.
std::optional<Resolved> resolve_float(std::string_view s, FloatForm form) {
  std::string text;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) text += s[i++];
  std::size_t mantissa_digits = 0;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      text += s[i];
      ++mantissa_digits;
    } else if (!(s[i] == '_' && form.underscores && mantissa_digits > 0)) {
      break;
    }
  }
  bool dot = false;
  if (i < s.size() && s[i] == '.') {
    dot = true;
    text += s[i++];
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++mantissa_digits) text += s[i];
  }
  if (mantissa_digits == 0 || (form.needs_dot && !dot)) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    text += s[i++];
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) text += s[i++];
    std::size_t exp_digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++exp_digits) text += s[i];
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // strtod rounds to the nearest double, past the largest to an infinity; the C locale is kept.
  const double value = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(value)) return Resolved{json(s), Why::float_overflow};
  return Resolved{json(value), std::nullopt};
}

FloatForm plain_floats(Schema schema) {
  return schema == Schema::yaml11 ? FloatForm{true, true} : FloatForm{false, false};
}

// A float under the float tag: its own forms, any decimal literal, an integer of another base.
std::optional<Resolved> tagged_float(std::string_view s, Schema schema) {
  if (auto n = resolve_non_finite(s)) return n;
  if (auto f = resolve_float(s, {false, schema == Schema::yaml11})) return f;
  const auto integer = integer_text(s, schema);
  if (!integer) return std::nullopt;
  Resolved exact = make_integer(*integer);
  // Past 64 bits the digits were summed as a double, not rounded once: no exact float of them.
  if (exact.value.is_number_float()) return std::nullopt;
  return Resolved{json(exact.value.get<double>()), std::nullopt};
}

// A run of `min` to `max` digits at `i`, as a number; `i` moves past it.
std::optional<int> digits_at(std::string_view s, std::size_t& i, std::size_t min, std::size_t max) {
  int value = 0;
  std::size_t n = 0;
  for (; n < max && i < s.size() && s[i] >= '0' && s[i] <= '9'; ++n, ++i)
    value = value * 10 + (s[i] - '0');
  if (n < min) return std::nullopt;
  return value;
}

bool take(std::string_view s, std::size_t& i, char c) {
  if (i >= s.size() || s[i] != c) return false;
  ++i;
  return true;
}

int days_in_month(int year, int month) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// The timestamp forms: a date "YYYY-MM-DD", or a date with one- or two-digit month and day, then
// "T", "t" or blanks, a time "h:mm:ss" with an optional fraction, and an optional zone after
// optional blanks ("Z", or an offset "+h", "-hh:mm"). The date is one of the calendar, the time
// one of the day.
bool is_timestamp(std::string_view s) {
  std::size_t i = 0;
  const auto year = digits_at(s, i, 4, 4);
  if (!year || !take(s, i, '-')) return false;
  const std::size_t month_at = i;
  const auto month = digits_at(s, i, 1, 2);
  const bool short_month = i - month_at < 2;
  if (!month || !take(s, i, '-')) return false;
  const std::size_t day_at = i;
  const auto day = digits_at(s, i, 1, 2);
  if (!day || *month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month))
    return false;
  if (i == s.size()) return !short_month && i - day_at == 2;
  if (s[i] == 'T' || s[i] == 't') {
    ++i;
  } else {
    const std::size_t blanks = i;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i == blanks) return false;
  }
  const auto hour = digits_at(s, i, 1, 2);
  if (!hour || !take(s, i, ':')) return false;
  const auto minute = digits_at(s, i, 2, 2);
  if (!minute || !take(s, i, ':')) return false;
  const auto second = digits_at(s, i, 2, 2);
  if (!second || *hour > 23 || *minute > 59 || *second > 59) return false;
  if (take(s, i, '.'))
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  const std::size_t time_end = i;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i == s.size()) return i == time_end;
  if (s[i] == 'Z') return i + 1 == s.size();
  if (s[i] != '+' && s[i] != '-') return false;
  ++i;
  const auto zone_hour = digits_at(s, i, 1, 2);
  if (!zone_hour || *zone_hour > 23) return false;
  if (take(s, i, ':')) {
    const auto zone_minute = digits_at(s, i, 2, 2);
    if (!zone_minute || *zone_minute > 59) return false;
  }
  return i == s.size();
}

}  // namespace

Resolved resolve_plain(std::string_view text, Schema schema) {
  if (is_null(text)) return {json(), std::nullopt};
  if (auto b = resolve_bool(text, schema)) return {json(*b), std::nullopt};
  if (auto i = integer_text(text, schema)) return make_integer(*i);
  if (auto f = resolve_float(text, plain_floats(schema))) return std::move(*f);
  if (auto n = resolve_non_finite(text)) return std::move(*n);
  return {json(text), std::nullopt};
}

std::optional<Resolved> resolve_tagged(std::string_view type, std::string_view text,
                                       Schema schema) {
  if (type == "str") return Resolved{json(text), std::nullopt};
  if (type == "timestamp") {
    if (is_timestamp(text)) return Resolved{json(text), std::nullopt};
  } else if (type == "null") {
    if (is_null(text)) return Resolved{json(), std::nullopt};
  } else if (type == "bool") {
    if (auto b = resolve_bool(text, schema)) return Resolved{json(*b), std::nullopt};
  } else if (type == "int") {
    if (auto i = integer_text(text, schema)) return make_integer(*i);
  } else if (type == "float") {
    return tagged_float(text, schema);
  }
  return std::nullopt;
}

}  // namespace ov::yaml
