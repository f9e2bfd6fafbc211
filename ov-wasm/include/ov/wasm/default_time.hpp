#pragma once
// The instant a run's wall clock shows: read from and written as RFC 3339 text.

#include <cstdint>
#include <string>
#include <string_view>

#include "ov/core/error.hpp"

namespace ov::wasm {

// Seconds since the Unix epoch (negative before it) and nanoseconds within the second.
struct Instant {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;

  bool operator==(const Instant&) const = default;
};

// An RFC 3339 date-time with "Z" or a numeric UTC offset ("T", "t" or a blank between date and
// time, at most nine fraction digits); a text without offset is refused. The error is a plain
// text saying what is wrong.
Result<Instant> parse_default_time(std::string_view text);

// The instant in UTC: "YYYY-MM-DDTHH:MM:SS", a fraction only when not zero (without trailing
// zeros), then "Z".
std::string format_rfc3339(Instant instant);

// Nanoseconds since the Unix epoch; an instant before it gives 0, one beyond 2^64 - 1 ns the
// largest value.
std::uint64_t clock_since_epoch(Instant instant);

// The current system time.
Instant now();

}  // namespace ov::wasm
