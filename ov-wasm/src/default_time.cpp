/*
 * Converts between RFC 3339 timestamp text and Instant values (whole seconds since the Unix epoch
 * plus nanoseconds), maps an Instant onto an unsigned nanosecond clock, and reads the system
 * clock. parse_default_time walks the text with one position that the digits and take helpers move
 * forward only on success. It checks the field ranges only after the whole text is consumed, and
 * it folds the UTC offset into the seconds. format_rfc3339 goes the other way and always writes
 * UTC with a trailing Z.
 */
#include "ov/wasm/default_time.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <chrono>
#include <limits>

namespace ov::wasm {

namespace {

constexpr std::string_view form_hint = "expected an RFC 3339 time such as 2024-05-01T12:00:00Z";

// Reads exactly `count` digits at `pos`.
bool digits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
  // Checked before any read, so a short text fails instead of indexing past its end; pos moves
  // only once every digit has matched.
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool take(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

Result<Instant> parse_default_time(std::string_view text) {
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Each field has a fixed width, so "2024-5-01" fails at the month: its second character is a
  // hyphen, not a digit.
  if (!digits(text, pos, 4, year) || !take(text, pos, '-') || !digits(text, pos, 2, month) ||
      !take(text, pos, '-') || !digits(text, pos, 2, day)) {
    return fail_plain(std::string(form_hint));
  }
  // The date and time may be joined by T, t or a space; anything else, or the end of the text,
  // fails.
  if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ')) {
    return fail_plain(std::string(form_hint));
  }
  ++pos;
  if (!digits(text, pos, 2, hour) || !take(text, pos, ':') || !digits(text, pos, 2, minute) ||
      !take(text, pos, ':') || !digits(text, pos, 2, second)) {
    return fail_plain(std::string(form_hint));
  }
  std::uint32_t nanos = 0;
  if (take(text, pos, '.')) {
    std::size_t count = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // The count is checked before the multiply, so at most nine digits are kept, nanos stays
      // below one billion and the uint32 cannot overflow.
      if (++count > 9) return fail_plain("more than nine digits of a second's fraction");
      nanos = nanos * 10 + static_cast<std::uint32_t>(text[pos++] - '0');
    }
    if (count == 0) return fail_plain("a fraction of a second needs at least one digit");
    // Scales the digits read to nanoseconds: ".5" reads 5 with count 1, then eight multiplies give
    // 500000000.
    for (; count < 9; ++count) nanos *= 10;
  }
  std::int64_t offset = 0;
  // The offset is required; a time without one is rejected rather than read as local or UTC.
  if (pos >= text.size()) return fail_plain("the time has no UTC offset (add \"Z\" or \"+00:00\")");
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    const bool minus = text[pos++] == '-';
    int oh = 0, om = 0;
    if (!digits(text, pos, 2, oh) || !take(text, pos, ':') || !digits(text, pos, 2, om) ||
        oh > 23 || om > 59) {
      return fail_plain("invalid UTC offset");
    }
    // The offset is in seconds and is subtracted later: +05:30 gives 19800, so 12:00:00+05:30
    // becomes 06:30:00 UTC.
    offset = (minus ? -1 : 1) * (oh * 3600 + om * 60);
  } else {
    return fail_plain(std::string(form_hint));
  }
  if (pos != text.size()) return fail_plain("unexpected text after the time");

  // Ranges are checked after the syntax so that a well-formed but impossible date such as
  // 2023-02-29 gets its own message; ok() rejects month 0, day 0 and days past the month's end.
  const date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                                 date::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return fail_plain(fmt::format("{:04}-{:02}-{:02} is no date", year, month, day));
  // A second of 60 is accepted here because RFC 3339 allows a leap second.
  if (hour > 23 || minute > 59 || second > 60) return fail_plain("invalid time of day");
  if (second == 60) second = 59;  // a leap second reads as the last second of its minute
  const std::int64_t days = date::sys_days(ymd).time_since_epoch().count();
  // Days count from 1970-01-01 and are negative before it, so 1970-01-02T00:00:01Z gives 1 * 86400
  // + 1 = 86401 seconds.
  return Instant{days * 86400 + hour * 3600 + minute * 60 + second - offset, nanos};
}

std::string format_rfc3339(Instant instant) {
  // Floor division, so an instant before the epoch falls on the previous day with a non-negative
  // remainder: -1 gives days -1 and rest 86399, which prints as 1969-12-31T23:59:59.
  const std::int64_t days = instant.seconds >= 0 ? instant.seconds / 86400
                                                 : -((-instant.seconds + 86399) / 86400);
  const std::int64_t rest = instant.seconds - days * 86400;
  const date::year_month_day ymd{date::sys_days{date::days{days}}};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                rest / 3600, rest / 60 % 60, rest % 60);
  if (instant.nanos != 0) {
    // Nine zero-padded digits with the trailing zeros dropped: 500000000 prints as .5 and 1000 as
    // .000001. Since nanos is not zero, the loop never empties the string.
    std::string fraction = fmt::format("{:09}", instant.nanos);
    while (fraction.back() == '0') fraction.pop_back();
    out += "." + fraction;
  }
  return out + "Z";
}

std::uint64_t clock_since_epoch(Instant instant) {
  // The result saturates: instants before the epoch give 0, and instants too far ahead give the
  // maximum instead of wrapping.
  if (instant.seconds < 0) return 0;
  const auto seconds = static_cast<std::uint64_t>(instant.seconds);
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // The bound is found by division, so the check itself cannot overflow.
  if (seconds > (max - instant.nanos) / 1'000'000'000) return max;
  return seconds * 1'000'000'000 + instant.nanos;
}

Instant now() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  std::int64_t seconds = ns / 1'000'000'000;
  std::int64_t nanos = ns % 1'000'000'000;
  // Integer division truncates toward zero, so a reading of -1 ns gives nanos -1; borrowing one
  // second turns it into -1 s plus 999999999 ns.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    --seconds;
  }
  return Instant{seconds, static_cast<std::uint32_t>(nanos)};
}

}  // namespace ov::wasm
