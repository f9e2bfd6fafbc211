#include <date/date.h>

#include <charconv>
#include <chrono>
#include <optional>

#include "ov/commands/output/table.hpp"

namespace ov::output {

namespace {

std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The UTC form of an RFC 3339 time with a non-zero offset ("2024-05-01T14:34:56+02:00" gives
// "2024-05-01T12:34:56Z"); nothing for any other text.
std::optional<std::string> utc_of_offset_time(std::string_view text) {
  const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':') return std::nullopt;
  std::size_t pos = 19;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t first = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == first) return std::nullopt;
  }
  if (pos + 6 != text.size() || (text[pos] != '+' && text[pos] != '-') || text[pos + 3] != ':')
    return std::nullopt;
  const auto off_h = digits(text, pos + 1, 2), off_m = digits(text, pos + 4, 2);
  if (!off_h || !off_m || *off_h > 23 || *off_m > 59) return std::nullopt;
  if (*off_h == 0 && *off_m == 0) return std::nullopt;
  if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

  const date::year_month_day ymd{date::year{*year}, date::month{static_cast<unsigned>(*month)},
                                 date::day{static_cast<unsigned>(*day)}};
  if (!ymd.ok()) return std::nullopt;
  using namespace std::chrono;
  const minutes offset{(*off_h * 60 + *off_m) * (text[pos] == '-' ? -1 : 1)};
  const auto local = date::sys_days{ymd} + hours{*hour} + minutes{*minute} + seconds{*second};
  return date::format("%Y-%m-%dT%H:%M:%SZ", local - offset);
}

}  // namespace

std::string shorten_timestamp(std::string_view text) {
  if (text.size() < 20 || text[10] != 'T') return std::string(text);
  // An offset is applied, not dropped: "Z" must name the instant the server meant.
  if (auto utc = utc_of_offset_time(text)) return *std::move(utc);
  // A cut inside a multi-byte character would leave broken text; such a text is no timestamp.
  if ((static_cast<unsigned char>(text[19]) & 0xC0) == 0x80) return std::string(text);
  std::string out(text.substr(0, 19));
  out.push_back('Z');
  return out;
}

}  // namespace ov::output
