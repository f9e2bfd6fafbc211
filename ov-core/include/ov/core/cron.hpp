#pragma once
// Five-field cron expressions (minute hour day-of-month month day-of-week), as a Suite's
// schedule: parsed to decide which texts are accepted and which message a refused one gets.

#include <cstdint>
#include <span>
#include <string_view>

#include "ov/core/error.hpp"

namespace ov::cron {

// The allowed values of each field as bit sets, bit n for value n.
struct CronSchedule {
  std::uint64_t minutes = 0;
  std::uint32_t hours = 0;
  std::uint32_t days_of_month = 0;
  std::uint16_t months = 0;
  std::uint8_t days_of_week = 0;   // 7 folded onto 0 (Sunday)
  bool day_of_month_star = false;  // the field was exactly "*"
  bool day_of_week_star = false;
};

// A name a field accepts in place of a number, such as JAN or SUN.
struct CronName {
  std::string_view name;
  std::uint32_t value;
};

// One parsed field: its set of values and whether it was exactly "*".
struct CronField {
  std::uint64_t bits = 0;
  bool star = false;
};

// Parses a whole expression; the first failing field's message is returned unchanged.
Result<CronSchedule> parse(std::string_view text);

// Parses one field with its name (for messages), bounds (at most 63) and accepted names.
Result<CronField> parse_field(std::string_view field, std::string_view name, std::uint32_t low,
                              std::uint32_t high, std::span<const CronName> names);

// Parses one value: a 32-bit decimal number with an optional "+", or one of the names.
Result<std::uint32_t> parse_number(std::string_view text, std::string_view name, std::uint32_t low,
                                   std::uint32_t high, std::span<const CronName> names);

}  // namespace ov::cron
