#include "ov/core/duration.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>

#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"

namespace ov::duration {

namespace {

struct Unit {
  std::string_view text;
  double seconds;
};

// The units and their length in seconds, as doubles: a number is multiplied by these, so "ms"
// is 0.001 and not a division by 1000.
constexpr std::array<Unit, 8> units = {{
    {"d", 86400.0},
    {"h", 3600.0},
    {"m", 60.0},
    {"s", 1.0},
    {"ms", 0.001},
    {"us", 0.000001},
    {"\xC2\xB5s", 0.000001},  // MICRO SIGN
    {"ns", 0.000000001},
}};

bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Reads a run of digits and at most one dot holding at least one digit. A run too long for a
// double is infinite when its whole part is not zero, and zero otherwise.
bool read_number(std::string_view run, double& out) {
  std::size_t dots = 0;
  bool nonzero_whole_part = false;
  bool any_digit = false;
  for (char c : run) {
    if (c == '.') {
      ++dots;
    } else {
      any_digit = true;
      if (dots == 0 && c != '0') nonzero_whole_part = true;
    }
  }
  if (dots > 1 || !any_digit) return false;
  const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), out);
  if (ec == std::errc::result_out_of_range) {
    out = nonzero_whole_part ? HUGE_VAL : 0.0;
    return true;
  }
  return ec == std::errc() && end == run.data() + run.size();
}

// The number of nanoseconds in `seconds`, rounded to nearest with ties to even, computed from
// the double's exact binary value (mantissa times a power of two) so no step rounds twice.
std::uint64_t exact_nanoseconds(double seconds) {
  if (seconds <= 0) return 0;
  int exponent = 0;
  const double fraction = std::frexp(seconds, &exponent);  // seconds = fraction * 2^exponent
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;  // seconds = mantissa * 2^exponent, exactly
  const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 1'000'000'000u;
  if (exponent >= 0) return static_cast<std::uint64_t>(scaled << exponent);
  const int shift = -exponent;
  // The product is below 2^83, so a shift this long leaves less than half a nanosecond.
  if (shift > 100) return 0;
  const unsigned __int128 quotient = scaled >> shift;
  const unsigned __int128 remainder = scaled - (quotient << shift);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  std::uint64_t out = static_cast<std::uint64_t>(quotient);
  if (remainder > half || (remainder == half && (out & 1) != 0)) ++out;
  return out;
}

}  // namespace

Result<Duration> parse(std::string_view raw) {
  const std::string_view text = utf8::trim(raw);
  if (text.empty()) return fail_plain("empty duration");
  if (text == "0") return Duration{};

  double total = 0.0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = pos;
    while (end < text.size() && is_number_char(text[end])) ++end;
    if (end == pos) return fail_plain("invalid duration " + ov::quoted(text));
    if (end == text.size()) return fail_plain("missing unit in " + ov::quoted(text));
    double number = 0.0;
    if (!read_number(text.substr(pos, end - pos), number))
      return fail_plain("invalid number in " + ov::quoted(text));

    pos = end;
    while (end < text.size() && !is_number_char(text[end])) ++end;
    const std::string_view unit_text = text.substr(pos, end - pos);
    const Unit* unit = nullptr;
    for (const Unit& candidate : units)
      if (candidate.text == unit_text) unit = &candidate;
    if (unit == nullptr)
      return fail_plain(
          fmt::format("unknown unit {} in {}", ov::quoted(unit_text), ov::quoted(text)));
    total += number * unit->seconds;
    pos = end;
  }

  if (!std::isfinite(total) || total > static_cast<double>(max_seconds))
    return fail_plain(fmt::format("duration {} exceeds 100 years", ov::quoted(text)));
  const std::uint64_t nanoseconds = exact_nanoseconds(total);
  return Duration{nanoseconds / 1'000'000'000u,
                  static_cast<std::uint32_t>(nanoseconds % 1'000'000'000u)};
}

}  // namespace ov::duration
