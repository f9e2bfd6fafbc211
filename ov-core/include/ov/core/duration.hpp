#pragma once
// Time spans and their text form: number-and-unit pairs such as "30s", "1h30m" or "1.5d", or
// "0", at most 100 years.

#include <chrono>
#include <compare>
#include <cstdint>
#include <string_view>

#include "ov/core/error.hpp"

namespace ov::duration {

// A non-negative time span in whole seconds and nanoseconds below one second.
struct Duration {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;

  static constexpr Duration from_seconds(std::uint64_t s) { return {s, 0}; }
  // The span as a chrono count; every parsed duration (at most 100 years) fits.
  constexpr std::chrono::nanoseconds as_nanoseconds() const {
    return std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos);
  }
  auto operator<=>(const Duration&) const = default;
};

// The longest span the text form accepts: 100 years of 365 days.
inline constexpr std::uint64_t max_seconds = 3'153'600'000;

// Reads the text form; units d, h, m, s, ms, us, µs and ns. Errors name the trimmed text
// quoted: "empty duration", "missing unit in {}", "invalid duration {}", "invalid number in {}",
// "unknown unit {} in {}", "duration {} exceeds 100 years".
Result<Duration> parse(std::string_view text);

}  // namespace ov::duration
