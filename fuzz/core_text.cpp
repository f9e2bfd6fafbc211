// The short texts of the core: cron expressions, durations, label selectors and glob patterns;
// the first byte picks which. Each read value written in a plain form reads back the same: a
// schedule as its lists of values, a duration in seconds and nanoseconds, a selector through its
// table form, a text as a glob pattern of escaped characters (which matches that text).
#include <cstddef>
#include <cstdint>
#include <string>

#include "ov/core/cron.hpp"
#include "ov/core/duration.hpp"
#include "ov/core/glob.hpp"
#include "ov/core/selector.hpp"
#include "property.hpp"

namespace {

// Writes one cron field as the comma list of the set bit positions from low to high, or "*" when
// the star flag is set; bits 0b1010 over 0 to 59 give "1,3".
template <typename Bits>
std::string field_text(Bits bits, bool star, unsigned low, unsigned high) {
  if (star) return "*";
  std::string out;
  for (unsigned v = low; v <= high; ++v) {
    // The cast to 64 bits lets the shift reach position 59 whatever type the field has.
    if (!((static_cast<std::uint64_t>(bits) >> v) & 1)) continue;
    if (!out.empty()) out += ',';
    out += std::to_string(v);
  }
  return out;
}

void check_cron(std::string_view text) {
  const auto schedule = ov::cron::parse(text);
  if (!schedule) return;
  const auto& s = *schedule;
  // A field must have a value set and no bit beyond its range; bit 0 must be clear for the fields
  // that start at 1.
  fuzz::require(s.minutes != 0 && s.minutes >> 60 == 0, "minutes are 0 to 59");
  fuzz::require(s.hours != 0 && s.hours >> 24 == 0, "hours are 0 to 23");
  fuzz::require(s.days_of_month != 0 && (s.days_of_month & 1) == 0, "days of the month are 1 to 31");
  fuzz::require(s.months != 0 && (s.months & 1) == 0 && s.months >> 13 == 0, "months are 1 to 12");
  fuzz::require(s.days_of_week != 0 && s.days_of_week >> 7 == 0, "days of the week are 0 to 6");
  // Only the two day fields keep their star, because the star flags are compared on reading back;
  // the other fields are written as explicit lists.
  const std::string written = field_text(s.minutes, false, 0, 59) + " " + field_text(s.hours, false, 0, 23) +
                              " " + field_text(s.days_of_month, s.day_of_month_star, 1, 31) + " " +
                              field_text(s.months, false, 1, 12) + " " +
                              field_text(s.days_of_week, s.day_of_week_star, 0, 6);
  const auto again = ov::cron::parse(written);
  fuzz::require(again && again->minutes == s.minutes && again->hours == s.hours &&
                    again->days_of_month == s.days_of_month && again->months == s.months &&
                    again->days_of_week == s.days_of_week &&
                    again->day_of_month_star == s.day_of_month_star &&
                    again->day_of_week_star == s.day_of_week_star,
                "a schedule written as its lists reads back the same", written);
}

void check_duration(std::string_view text) {
  const auto span = ov::duration::parse(text);
  if (!span) return;
  // The nanoseconds must be below a second, so the seconds and nanoseconds of a duration are one
  // unique value.
  fuzz::require(span->seconds <= ov::duration::max_seconds && span->nanos < 1'000'000'000,
                "a duration is at most 100 years, its nanoseconds below a second");
  // A zero duration is written "0"; 90 seconds and 5 nanoseconds are written "90s5ns".
  std::string written = span->seconds == 0 && span->nanos == 0 ? "0" : "";
  if (span->seconds) written += std::to_string(span->seconds) + "s";
  if (span->nanos) written += std::to_string(span->nanos) + "ns";
  const auto again = ov::duration::parse(written);
  fuzz::require(again && *again == *span, "a duration written in seconds reads back the same", written);
}

void check_selector(std::string_view text) {
  const auto selector = ov::selector::parse_text(text);
  if (!selector) return;
  // The selector must survive the trip through its table form.
  const auto table = ov::selector::to_json(*selector);
  const auto again = ov::selector::from_table(table);
  fuzz::require(again && *again == *selector, "a selector reads back from its table form",
                [&] { return table.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); });
}

void check_glob(std::string_view text) {
  // The fuzzed text is also compiled as a pattern and matched against itself, which only exercises
  // the matcher; the results are ignored.
  if (const auto pattern = ov::glob::compile(text)) {
    (void)ov::glob::matches(*pattern, text);
    (void)ov::glob::matches(*pattern, text, true);
  }
  std::string escaped;
  for (const char c : text) {
    // Each of the six special characters gets a backslash, so "a*b" becomes "a\*b", a pattern with
    // no wildcard left.
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\' || c == '!') escaped += '\\';
    escaped += c;
  }
  const auto literal = ov::glob::compile(escaped);
  // If even the escaped form is refused, there is nothing to check.
  if (!literal) return;
  // The third argument is the case-insensitive form named in the message; a literal must match its
  // own text both ways.
  fuzz::require(ov::glob::matches(*literal, text), "an escaped text matches itself", escaped);
  fuzz::require(ov::glob::matches(*literal, text, true), "an escaped text matches itself in any case",
                escaped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no byte to choose the check with.
  if (size == 0) return 0;
  const std::string_view text = fuzz::text_of(data + 1, size - 1);
  // The first byte modulo 4 picks the check, so a first byte of 6 gives 2, the selector.
  switch (data[0] % 4) {
    case 0: check_cron(text); break;
    case 1: check_duration(text); break;
    case 2: check_selector(text); break;
    default: check_glob(text); break;
  }
  return 0;
}
