/*
 * Gives the printers tolerant readers over nlohmann::json. Each reader returns a neutral value (a
 * shared static null, nullptr, zero, an empty string or false) instead of throwing when a field is
 * missing or has another type. Two text helpers indent lines and upper-case headers.
 */
#include "ov/commands/output/json_read.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "ov/core/json_text.hpp"

namespace ov::output {

// The value is returned by reference, so it needs static storage: callers keep references to it
// after the call.
const nlohmann::json& null_json() {
  static const nlohmann::json null_value;
  return null_value;
}

// Chained lookups such as member(member(r, "a"), "b") never throw, because a non-object, including
// the null returned on a miss, yields null again.
const nlohmann::json& member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return null_json();
  const auto it = value.find(key);
  return it == value.end() ? null_json() : *it;
}

const std::string* text_member(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json& m = member(value, key);
  return m.is_string() ? &m.get_ref<const std::string&>() : nullptr;
}

// Accepts only integers that fit in int64. A signed value is returned as is, and an unsigned one
// only up to INT64_MAX. Floats, and values of 2^63 or more, give nullopt.
std::optional<std::int64_t> exact_int64(const nlohmann::json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

// Anything exact_int64 rejects, including a missing field, reads as 0.
std::int64_t integer_of(const nlohmann::json& value) { return exact_int64(value).value_or(0); }

std::string json_text(const nlohmann::json& value) { return json::to_compact(value); }

std::string text_of(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

bool is_true(const nlohmann::json& value) { return value.is_boolean() && value.get<bool>(); }

bool non_empty_array(const nlohmann::json& value) { return value.is_array() && !value.empty(); }

// Prefixes each line with two spaces and ends it with "\n", dropping a "\r" before a line feed.
// For example, "a\r\nb" becomes "  a\n  b\n". Empty input gives an empty string, and a trailing
// line feed adds no blank line.
std::string indent_lines(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out += "  ";
    out += line;
    out.push_back('\n');
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::string upper_case(std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // The root locale gives language-neutral case mapping, so a header does not change with the
  // user's locale.
  s.toUpper(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace ov::output
