/*
 * Shared value predicates for spec files: simple names, name patterns, printable text and names,
 * JSON param values, and a duration bound. Each is a pure bool function. The printable checks walk
 * code points through utf8::for_each, and the others walk bytes.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "ov/core/duration.hpp"
#include "ov/core/utf8.hpp"
#include "rules.hpp"

namespace ov::file {

namespace {

constexpr std::size_t max_pattern_bytes = 253;
constexpr std::size_t max_printable_chars = 128;

// Covers the C0 controls, DEL and the C1 range 128 to 159, taken as code points rather than bytes.
bool is_control(char32_t c) { return c <= 31 || (c >= 127 && c <= 159); }

}  // namespace

bool is_simple_name(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

bool is_name_pattern(std::string_view text) {
  return !text.empty() && text.size() <= max_pattern_bytes &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                  c == '*';
         });
}

// The limit counts code points, not bytes, up to 128. An empty text stays blank and fails, and so
// does a text of only white space.
bool is_printable_text(std::string_view text) {
  std::size_t chars = 0;
  bool blank = true;
  bool control = false;
  utf8::for_each(text, [&](char32_t c) {
    ++chars;
    blank = blank && utf8::is_white_space(c);
    control = control || is_control(c);
  });
  return !blank && !control && chars <= max_printable_chars;
}

bool has_control(std::string_view text) {
  bool control = false;
  utf8::for_each(text, [&](char32_t c) { control = control || is_control(c); });
  return control;
}

// Unlike is_printable_text, the 128 limit here counts bytes, and a text of only white space
// passes.
bool is_printable_name(std::string_view text) {
  return !text.empty() && text.size() <= 128 && !has_control(text) &&
         text.find_first_of("=~,&") == std::string_view::npos;
}

bool is_scalar(const nlohmann::json& value) {
  return value.is_string() || value.is_number() || value.is_boolean();
}

// An array passes only when every element is a scalar, so nested arrays, objects and null fail. An
// empty array passes.
bool is_param_value(const nlohmann::json& value) {
  return is_scalar(value) ||
         (value.is_array() && std::all_of(value.begin(), value.end(), [](const auto& element) {
            return is_scalar(element);
          }));
}

bool longer_than(std::string_view text, std::uint64_t seconds) {
  const auto parsed = duration::parse(text);
  // An unparsable text is never longer. Equal seconds count as longer only with a fractional part:
  // with a bound of 600, a parsed 600 seconds is not longer, but 600 seconds and 1 nanosecond is.
  return parsed && (parsed->seconds > seconds || (parsed->seconds == seconds && parsed->nanos > 0));
}

}  // namespace ov::file
