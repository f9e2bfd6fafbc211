/*
 * Checks and converts parameter values by their declared ParamType. has_type matches the JSON
 * shape to the type, and check_param_value adds the allowed-values list for strings, durations and
 * lists. check_param_value_with_lists further limits list elements to strings, numbers and
 * booleans. param_value_from_text parses text into the typed JSON value and then runs
 * check_param_value. The rest gathers a test's declared defaults and lays a use's tags and alert
 * labels over the layer defaults.
 */
#include "ov/spec/params.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "ov/core/duration.hpp"
#include "ov/core/json_read.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"

namespace ov::objects {

namespace {

using json = nlohmann::json;
using spec::ParamType;
using Fail = std::unexpected<std::string>;

// For example, a and b give "a, b" for the error reasons.
std::string joined(const std::vector<std::string>& values) { return fmt::format("{}", fmt::join(values, ", ")); }

bool is_allowed(const std::vector<std::string>& values, const std::string& text) {
  return std::find(values.begin(), values.end(), text) != values.end();
}

// integer takes signed or unsigned JSON integers, number takes any number including integers, and
// a duration must be a string that duration::parse accepts.
bool has_type(ParamType type, const json& value) {
  switch (type) {
    case ParamType::string: return value.is_string();
    case ParamType::integer: return value.is_number_integer();
    case ParamType::number: return value.is_number();
    case ParamType::boolean: return value.is_boolean();
    case ParamType::duration:
      return value.is_string() && duration::parse(value.get_ref<const std::string&>()).has_value();
    case ParamType::list: return value.is_array();
    // An object with a secretRef member is never a table, and a secret needs secretRef to be a
    // string, so no value matches both types.
    case ParamType::table: return value.is_object() && !value.contains("secretRef");
    case ParamType::secret: {
      if (!value.is_object()) return false;
      const auto ref = value.find("secretRef");
      return ref != value.end() && ref->is_string();
    }
  }
  // Reached only for a value outside the listed enumerators.
  return false;
}

// An optional sign and one or more ASCII digits, within the signed 64-bit range.
std::optional<json> integer_from_text(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // A lone sign with no digits fails.
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Stops before magnitude * 10 + digit can pass UINT64_MAX; the signed limits are checked after
    // the loop.
    if (magnitude > (UINT64_MAX - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (negative) {
    // The negative limit is one more than INT64_MAX. For -9223372036854775808 the check passes, 0
    // - magnitude wraps to 2^63 as unsigned, and the cast gives INT64_MIN.
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
    // -0 becomes unsigned 0, the same form a non-negative integer takes.
    if (magnitude == 0) return json(std::uint64_t{0});
    return json(static_cast<std::int64_t>(0 - magnitude));
  }
  // Positive values are stored unsigned, up to INT64_MAX; 9223372036854775808 fails.
  if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return json(magnitude);
}

// A decimal floating-point text: sign, digits with an optional fraction, optional exponent.
std::optional<double> number_from_text(std::string_view text) {
  // The grammar is checked by hand first so strtod never sees forms it would otherwise take, such
  // as leading spaces, hex, inf or nan. For example, .5 and 5. pass, while . and 1e fail.
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // mantissa counts digits on both sides of the point, so at least one digit is needed on one
  // side.
  if (mantissa == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // strtod needs a NUL-terminated string, which a string_view does not promise.
  const std::string copy(text);
  const double value = std::strtod(copy.c_str(), nullptr);
  // An out-of-range text such as 1e999 gives infinity and is refused.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// Splits on every comma, trims each piece and drops empty ones, so "a, ,b," gives ["a", "b"]. The
// last piece takes the rest because substr clamps the npos-derived length.
json list_from_text(std::string_view text) {
  json list = json::array();
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece = utf8::trim(text.substr(start, comma - start));
    if (!piece.empty()) list.push_back(std::string(piece));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return list;
}

// Starts from defaults and lets every key of own replace or add, so own wins on a clash.
spec::Table<std::string> overlay(const spec::Table<std::string>& defaults,
                                 const spec::Table<std::string>& own) {
  spec::Table<std::string> out = defaults;
  for (const auto& [key, value] : own) out.insert_or_assign(key, value);
  return out;
}

}  // namespace

std::expected<void, std::string> check_param_value(const spec::Param& param,
                                                   const nlohmann::json& value) {
  const std::string_view type = spec::text_of(param.type);
  // The type check comes first, so the accessors below only see values of the right JSON type.
  if (!has_type(param.type, value)) return Fail(fmt::format("expected a {}", type));
  // An empty values list means no restriction; integer, number, boolean, table and secret values
  // are never checked against it.
  if (param.values.empty()) return {};
  switch (param.type) {
    case ParamType::string:
    case ParamType::duration: {
      const auto& text = value.get_ref<const std::string&>();
      if (!is_allowed(param.values, text))
        return Fail(fmt::format("{} is not one of {}", ov::quoted(text), joined(param.values)));
      return {};
    }
    case ParamType::list:
      for (const auto& element : value) {
        // With an allowed list set, every list element must be one of its strings, so any
        // non-string element fails here.
        if (!element.is_string())
          return Fail(fmt::format("expected a string element from {}", joined(param.values)));
        const auto& text = element.get_ref<const std::string&>();
        if (!is_allowed(param.values, text))
          return Fail(fmt::format("{} is not one of {}", ov::quoted(text), joined(param.values)));
      }
      return {};
    default: return {};
  }
}

std::expected<void, std::string> check_param_value_with_lists(const spec::Param& param,
                                                              const nlohmann::json& value) {
  // Beyond check_param_value, list elements are limited to scalars even when no allowed values are
  // set, so nested arrays and tables fail.
  if (auto checked = check_param_value(param, value); !checked) return checked;
  if (param.type == ParamType::list) {
    for (const auto& element : value) {
      if (!element.is_string() && !element.is_number() && !element.is_boolean())
        return Fail("list elements must be strings, numbers or booleans");
    }
  }
  return {};
}

std::expected<nlohmann::json, std::string> param_value_from_text(const spec::Param& param,
                                                                 std::string_view text) {
  // String and duration values keep the untrimmed text and every other type parses the trimmed
  // text, while error reasons quote the original.
  const std::string_view trimmed = utf8::trim(text);
  json value;
  switch (param.type) {
    case ParamType::string:
    case ParamType::duration: value = std::string(text); break;
    case ParamType::integer: {
      auto integer = integer_from_text(trimmed);
      if (!integer) return Fail(fmt::format("{} is not an integer", ov::quoted(text)));
      value = std::move(*integer);
      break;
    }
    case ParamType::number: {
      auto number = number_from_text(trimmed);
      if (!number) return Fail(fmt::format("{} is not a number", ov::quoted(text)));
      value = *number;
      break;
    }
    case ParamType::boolean:
      if (trimmed != "true" && trimmed != "false")
        return Fail(fmt::format("{} is not true or false", ov::quoted(text)));
      value = trimmed == "true";
      break;
    case ParamType::list:
      // Text starting with [ must be one whole JSON array; anything else is read as a
      // comma-separated list.
      if (trimmed.starts_with('[')) {
        auto parsed = ov::json::value_from_str(trimmed);
        if (!parsed || !parsed->is_array())
          return Fail(fmt::format("{} is not a valid JSON array", ov::quoted(text)));
        value = std::move(*parsed);
      } else {
        value = list_from_text(text);
      }
      break;
    case ParamType::table:
    case ParamType::secret:
      // Tables and secrets have no text form, so they always fail.
      return Fail(fmt::format("a {} parameter cannot come from a label", spec::text_of(param.type)));
  }
  // The parsed value still has to pass the type and allowed-values check, so for example a list
  // piece not in values fails here.
  if (auto checked = check_param_value(param, value); !checked) return Fail(checked.error());
  return value;
}

ParamValues test_param_defaults(const spec::Test& test) {
  ParamValues defaults;
  for (const auto& [name, param] : test.params) {
    // Only parameters with a default appear, so an absent name means no default.
    if (param.default_value) defaults.emplace_hint(defaults.end(), name, *param.default_value);
  }
  return defaults;
}

spec::Table<std::string> merge_use_tags(const spec::Use& use, const spec::UseDefaults& defaults) {
  // The use's own tags win over layer defaults with the same key.
  return overlay(defaults.tags, use.tags);
}

spec::Table<std::string> merge_use_alert_labels(const spec::Use& use,
                                                const spec::UseDefaults& defaults) {
  return overlay(defaults.alert_labels, use.alert_labels);
}

}  // namespace ov::objects
