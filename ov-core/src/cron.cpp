/*
 * Parses five-field cron expressions (minute, hour, day-of-month, month, day-of-week) into bit
 * masks with one bit per allowed value. parse splits the text at white space and runs parse_field
 * on each part against the fields table's range and names. parse_field splits a field at commas,
 * and read_part sets the bits of each item, which may be "*", a range or a single value with an
 * optional step. Values go through parse_number, which also takes three-letter names. A
 * day-of-week of 7 is folded into 0 before the masks are packed into a CronSchedule.
 */
#include "ov/core/cron.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"

namespace ov::cron {

namespace {

// parse_number matches these names only after upper-casing a three-character input, so "jan" and
// "Jan" both give 1.
constexpr std::array<CronName, 12> month_names = {{
    {"JAN", 1},
    {"FEB", 2},
    {"MAR", 3},
    {"APR", 4},
    {"MAY", 5},
    {"JUN", 6},
    {"JUL", 7},
    {"AUG", 8},
    {"SEP", 9},
    {"OCT", 10},
    {"NOV", 11},
    {"DEC", 12},
}};

// Sunday is 0 by name; the numeric range still admits 7, which parse folds into 0.
constexpr std::array<CronName, 7> weekday_names = {{
    {"SUN", 0},
    {"MON", 1},
    {"TUE", 2},
    {"WED", 3},
    {"THU", 4},
    {"FRI", 5},
    {"SAT", 6},
}};

// A field's name for messages, its inclusive value range and the names it accepts.
struct FieldSpec {
  std::string_view name;
  std::uint32_t low;
  std::uint32_t high;
  std::span<const CronName> names;
};

// Order matches the field positions in the expression and the parsed indices used by parse. The
// largest bound, 59, keeps every bit inside the 64-bit mask.
constexpr std::array<FieldSpec, 5> fields = {{
    {"minute", 0, 59, {}},
    {"hour", 0, 23, {}},
    {"day-of-month", 1, 31, {}},
    {"month", 1, 12, month_names},
    {"day-of-week", 0, 7, weekday_names},
}};

// An optional "+" and one or more ASCII digits that fit in 32 bits.
std::optional<std::uint32_t> read_unsigned(std::string_view text) {
  // A lone "+" leaves empty text and fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value never wraps: "4294967296" is rejected.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Splits at runs of Unicode white space, dropping white space at either end.
std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const utf8::Decoded d = utf8::decode_at(text, pos);
    // Bytes that are not valid UTF-8 count as non-blank and stay inside a word.
    const bool blank = d.valid && utf8::is_white_space(d.code_point);
    if (blank && start != std::string_view::npos) {
      out.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
    } else if (!blank && start == std::string_view::npos) {
      start = pos;
    }
    pos += d.length;
  }
  // Closes the last word when the text does not end in white space.
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

// The values of one comma-separated part of a field, added to `bits`.
Result<void> read_part(std::string_view part, const FieldSpec& spec, std::uint64_t& bits) {
  std::string_view base = part;
  std::optional<std::uint32_t> step;
  // Only the first "/" splits, so in "1/2/3" the step text "2/3" is rejected by read_unsigned.
  if (const std::size_t slash = part.find('/'); slash != std::string_view::npos) {
    base = part.substr(0, slash);
    const std::string_view step_text = part.substr(slash + 1);
    step = read_unsigned(step_text);
    if (!step)
      return fail_plain(
          fmt::format("invalid step {} in {} field", ov::quoted(step_text), spec.name));
    if (*step == 0 || *step > spec.high)
      return fail_plain(fmt::format("step {} out of range in {} field", *step, spec.name));
  }

  std::uint32_t first = spec.low;
  std::uint32_t last = spec.high;
  if (base != "*") {
    // Both ends may be names, so "MON-FRI" gives 1 through 5.
    if (const std::size_t dash = base.find('-'); dash != std::string_view::npos) {
      auto low = parse_number(base.substr(0, dash), spec.name, spec.low, spec.high, spec.names);
      if (!low) return fail(std::move(low.error()));
      auto high = parse_number(base.substr(dash + 1), spec.name, spec.low, spec.high, spec.names);
      if (!high) return fail(std::move(high.error()));
      // Ranges do not wrap: "22-2" in hours is refused rather than read as crossing midnight.
      if (*low > *high)
        return fail_plain(
            fmt::format("range {}-{} is inverted in {} field", *low, *high, spec.name));
      first = *low;
      last = *high;
    } else {
      auto value = parse_number(base, spec.name, spec.low, spec.high, spec.names);
      if (!value) return fail(std::move(value.error()));
      // In minutes "5/20" sets 5, 25 and 45.
      first = *value;
      // A single value with a step runs to the end of the field's range.
      last = step ? spec.high : *value;
    }
  }
  const std::uint32_t increment = step.value_or(1);
  // The value never passes the top bound plus the step, both within 32 bits, so it cannot wrap. In
  // hours "8-17/3" sets 8, 11, 14 and 17.
  for (std::uint32_t v = first; v <= last; v += increment) bits |= std::uint64_t{1} << v;
  return {};
}

}  // namespace

Result<CronSchedule> parse(std::string_view text) {
  const std::vector<std::string_view> parts = split_white_space(text);
  // Each field must be present; "0 0 * *" reports 4 fields.
  if (parts.size() != fields.size())
    return fail_plain(fmt::format(
        "cron expression must have 5 fields (minute hour day-of-month month day-of-week), got {}",
        parts.size()));
  std::array<CronField, 5> parsed;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    auto field =
        parse_field(parts[i], fields[i].name, fields[i].low, fields[i].high, fields[i].names);
    if (!field) return fail(std::move(field.error()));
    parsed[i] = *field;
  }
  std::uint64_t weekdays = parsed[4].bits;
  // Moves the bit of 7 to bit 0 so that 7 and 0 both mean Sunday: a field of "7" ends as mask 1.
  if (weekdays & (1u << 7)) weekdays = (weekdays & ~std::uint64_t{1u << 7}) | 1u;
  // The casts lose nothing because each mask fits its target: hours up to 23 and days up to 31 fit
  // 32 bits, months up to 12 fit 16, and weekdays up to 6 after folding fit 8. Only the
  // day-of-month and day-of-week fields keep their star flags.
  return CronSchedule{
      parsed[0].bits,
      static_cast<std::uint32_t>(parsed[1].bits),
      static_cast<std::uint32_t>(parsed[2].bits),
      static_cast<std::uint16_t>(parsed[3].bits),
      static_cast<std::uint8_t>(weekdays),
      parsed[2].star,
      parsed[4].star,
  };
}

Result<CronField> parse_field(std::string_view field, std::string_view name, std::uint32_t low,
                              std::uint32_t high, std::span<const CronName> names) {
  const FieldSpec spec{name, low, high, names};
  CronField out;
  out.star = field == "*";
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = field.find(',', start);
    const std::string_view part =
        field.substr(start, comma == std::string_view::npos ? field.npos : comma - start);
    // An empty field, a leading or trailing comma, or ",," as in "1,,2" is refused.
    if (part.empty())
      return fail_plain(fmt::format("invalid {} field {}", name, ov::quoted(field)));
    // Bits accumulate across parts, so overlaps are harmless: "1,1-3" gives 1, 2 and 3.
    if (auto ok = read_part(part, spec, out.bits); !ok) return fail(std::move(ok.error()));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

Result<std::uint32_t> parse_number(std::string_view text, std::string_view name, std::uint32_t low,
                                   std::uint32_t high, std::span<const CronName> names) {
  std::optional<std::uint32_t> value = read_unsigned(text);
  // Names are tried only when the text is not a number and has three characters. In fields with no
  // names nothing matches, and the text fails as an invalid value.
  if (!value && text.size() == 3) {
    std::string upper(text);
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    for (const CronName& entry : names)
      if (entry.name == upper) value = entry.value;
  }
  if (!value) return fail_plain(fmt::format("invalid {} value {}", name, ov::quoted(text)));
  // Both bounds are inclusive; the message shows the range as low..=high.
  if (*value < low || *value > high)
    return fail_plain(fmt::format("{} value {} out of range {}..={}", name, *value, low, high));
  return *value;
}

}  // namespace ov::cron
