/*
 * Converts number literals from the input readers into JSON values in one shared way. form_of
 * sorts a literal by its shape. An integer must fit in int64 and is stored unsigned when it is not
 * negative, so -0 becomes 0. A real goes through strtod and is refused if it overflows, and any
 * other text is kept as a string. refused_number turns a NumberFault into an error that names the
 * file, line and column, the dotted key path and the reason.
 */
#include "ov/spec/import/number_literal.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "ov/spec/canonical.hpp"
#include "ov/spec/import/imported_file.hpp"
#include "ov/spec/text_place.hpp"

namespace ov::import {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of digits at `i`, which moves past it.
std::size_t digits_at(std::string_view text, std::size_t& i) {
  const std::size_t from = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  return i - from;
}

// What a literal is, by its form: sign and digits only, another decimal literal, or no number.
enum class Form { integer, real, other };

Form form_of(std::string_view text) {
  // Skips one optional leading sign.
  std::size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  std::size_t mantissa = digits_at(text, i);
  bool integer = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits_at(text, i);
    integer = false;
  }
  // At least one mantissa digit is needed, so "." and "-" are not numbers, while "1." and ".5" are
  // reals.
  if (mantissa == 0) return Form::other;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent needs digits: "1e" and "1e+" are not numbers.
    if (digits_at(text, i) == 0) return Form::other;
    integer = false;
  }
  // Any trailing character makes it no number, e.g. "0x10" or "1_000".
  if (i != text.size()) return Form::other;
  return integer ? Form::integer : Form::real;
}

}  // namespace

Converted decimal_number(std::string_view written, std::size_t offset) {
  const auto refuse = [&](parse::NumberFault::Why why) {
    return std::unexpected(parse::NumberFault{why, std::string(written), {}, offset});
  };
  switch (form_of(written)) {
    // Text that is not a decimal literal is kept as a string.
    case Form::other: return nlohmann::json(std::string(written));
    case Form::integer: {
      // from_chars does not accept a leading '+', so it is stripped first.
      const std::string_view digits = written.starts_with('+') ? written.substr(1) : written;
      std::int64_t integer = 0;
      // Beyond the int64 range from_chars fails; 9223372036854775808 is refused.
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), integer);
      if (ec != std::errc() || end != digits.data() + digits.size())
        return refuse(parse::NumberFault::Why::outside_i64);
      // Non-negative values are stored unsigned; "-0" parses to 0 and becomes unsigned 0.
      if (integer >= 0) return nlohmann::json(static_cast<std::uint64_t>(integer));
      return nlohmann::json(integer);
    }
    case Form::real: break;
  }
  // strtod rounds to the nearest double at both ends of the range: past the largest it gives
  // an infinity, below the smallest a zero; the program keeps the C locale, so "." is the point.
  const std::string text(written);
  const double real = std::strtod(text.c_str(), nullptr);
  // Only an infinity is refused; an underflow to zero is accepted.
  if (!std::isfinite(real)) return refuse(parse::NumberFault::Why::float_overflow);
  return nlohmann::json(real);
}

std::string key_path(std::span<const json::PathStep> path) {
  std::string key;
  for (const json::PathStep& step : path) {
    if (step.position) {
      // Array positions follow their key with no dot, as in servers[2].port.
      key += "[" + std::to_string(*step.position) + "]";
      continue;
    }
    if (!key.empty()) key += '.';
    key += canonical::key_text(step.key);
  }
  return key;
}

std::string_view reason(parse::NumberFault::Why why) {
  switch (why) {
    case parse::NumberFault::Why::outside_i64: return kOutsideI64;
    case parse::NumberFault::Why::float_overflow: return kFloatOverflow;
    // non_finite, and any value outside the listed ones, gives kNonFinite.
    case parse::NumberFault::Why::non_finite: break;
  }
  return kNonFinite;
}

Error refused_number(std::string_view file, std::string_view text,
                     const parse::NumberFault& fault) {
  const utf8::LineColumn at = parse::place_of(text, fault.offset, fault.breaks);
  // Line and column are clamped to the uint32 maximum rather than wrapped.
  constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
  return number_refused(file, static_cast<std::uint32_t>(std::min(at.line, most)),
                        static_cast<std::uint32_t>(std::min(at.column, most)), key_path(fault.path),
                        fault.written, reason(fault.why));
}

}  // namespace ov::import
