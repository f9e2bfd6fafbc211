/*
 * Reads a Diagnostic from JSON in one of two shapes, an object keyed by field name or an array in
 * field order, and parses Severity and Level from their names. Both shapes feed read_member, which
 * picks the field by its position in one fixed order, and the first four positions are required.
 * Error texts follow one pattern ("invalid type", "invalid value", "unknown variant", "missing
 * field"), with the offending value described by unexpected_text.
 */
#include "ov/commands/diagnostic.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <nlohmann/json.hpp>

#include "ov/commands/output/diagnostic_lines.hpp"
#include "ov/core/json_text.hpp"

namespace ov {

namespace {

// A name's index is cast straight to the enum, so these orders must match the enums' declared
// orders.
constexpr std::array<std::string_view, 3> severity_names = {"error", "warning", "info"};
constexpr std::array<std::string_view, 4> level_names = {"syntax", "spec", "schema", "sandbox"};

template <std::size_t N>
std::string expected_names(const std::array<std::string_view, N>& names) {
  // For severity_names this builds "one of `error`, `warning`, `info`".
  std::string out = "one of ";
  for (std::size_t i = 0; i < N; ++i) {
    if (i) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

template <class E, std::size_t N>
Result<E> from_name(std::string_view name, const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<E>(i);
  return fail_plain(fmt::format("unknown variant `{}`, expected {}", name, expected_names(names)));
}

template <class E, std::size_t N>
Result<E> from_enum_map(const nlohmann::json& object,
                        const std::array<std::string_view, N>& names) {
  // The accepted form is a one-key map whose value is null, e.g. {"warning": null}, which gives
  // the Severity at index 1; an unknown key fails before the value is looked at.
  if (!object.is_object() || object.size() != 1)
    return fail_plain("invalid value: map, expected map with a single key");
  const auto it = object.begin();
  auto value = from_name<E>(it.key(), names);
  if (!value) return value;
  if (!it->is_null())
    return fail_plain(
        fmt::format("invalid type: {}, expected unit variant", types::unexpected_text(*it)));
  return value;
}

Result<std::optional<std::string>> optional_text(const nlohmann::json& v) {
  if (v.is_null()) return std::optional<std::string>();
  if (v.is_string()) return std::optional<std::string>(v.get<std::string>());
  return fail_plain(fmt::format("invalid type: {}, expected a string", types::unexpected_text(v)));
}

Result<std::optional<std::uint32_t>> optional_line(const nlohmann::json& v) {
  if (v.is_null()) return std::optional<std::uint32_t>();
  if (v.is_number_unsigned() || v.is_number_integer()) {
    // Either integer kind must lie in 0 to 4294967295, so -1 gives "invalid value: integer `-1`,
    // expected u32", while 1.5 gives an invalid type.
    if (v.is_number_unsigned()
            ? v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
            : v.get<std::int64_t>() >= 0 &&
                  v.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max())
      return std::optional<std::uint32_t>(static_cast<std::uint32_t>(v.get<std::uint64_t>()));
    return fail_plain(fmt::format("invalid value: {}, expected u32", types::unexpected_text(v)));
  }
  return fail_plain(fmt::format("invalid type: {}, expected u32", types::unexpected_text(v)));
}

// Reads the member at `position` of the key list into the record.
Result<void> read_member(Diagnostic& d, std::size_t position, const nlohmann::json& v) {
  auto set_text = [&](std::optional<std::string>& field) -> Result<void> {
    auto t = optional_text(v);
    if (!t) return fail(t.error());
    field = std::move(*t);
    return {};
  };
  // Positions: 0 level, 1 severity, 2 code, 3 message, 4 file, 5 path, 6 line, 7 host, 8
  // agent_kind, 9 agent_version, 10 artifact_hash; any later position sets secret. Code and
  // message must be strings, and the other text fields also take null.
  switch (position) {
    case 0: {
      auto l = output::de_level(v);
      if (!l) return fail(l.error());
      d.level = *l;
      return {};
    }
    case 1: {
      auto s = output::de_severity(v);
      if (!s) return fail(s.error());
      d.severity = *s;
      return {};
    }
    case 2:
    case 3: {
      auto s = output::de_string(v);
      if (!s) return fail(s.error());
      (position == 2 ? d.code : d.message) = std::move(*s);
      return {};
    }
    case 4: return set_text(d.file);
    case 5: return set_text(d.path);
    case 6: {
      auto l = optional_line(v);
      if (!l) return fail(l.error());
      d.line = *l;
      return {};
    }
    case 7: return set_text(d.host);
    case 8: return set_text(d.agent_kind);
    case 9: return set_text(d.agent_version);
    case 10: return set_text(d.artifact_hash);
    default: return set_text(d.secret);
  }
}

constexpr std::array<std::string_view, 4> required_keys = {"level", "severity", "code", "message"};

}  // namespace

namespace types {

std::string unexpected_text(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  // Strings are shown in their quoted JSON form; null and any other type end in "null".
  switch (value.type()) {
    case T::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case T::number_integer:
    case T::number_unsigned: return fmt::format("integer `{}`", json::to_compact(value));
    case T::number_float: return fmt::format("floating point `{}`", json::to_compact(value));
    case T::string: return fmt::format("string {}", json::to_compact(value));
    case T::array: return "sequence";
    case T::object: return "map";
    default: return "null";
  }
}

Result<Diagnostic> visit_diagnostic(const nlohmann::json& value) {
  Diagnostic d;
  std::array<bool, 4> seen{};
  if (value.is_object()) {
    for (const auto& [key, v] : value.items()) {
      const auto position = output::diagnostic_field(key);
      // Keys that name no field are skipped.
      if (!position) continue;
      if (auto r = read_member(d, *position, v); !r) return fail(r.error());
      if (*position < 4) seen[*position] = true;
    }
    // Only the first missing required field is reported, checked in the order level, severity,
    // code, message.
    for (std::size_t i = 0; i < 4; ++i)
      if (!seen[i]) return fail_plain(fmt::format("missing field `{}`", required_keys[i]));
    return d;
  }
  if (value.is_array()) {
    // The array shape takes four required elements and then up to eight optional ones by position,
    // so giving a later field needs every earlier slot filled.
    if (value.size() < 4)
      return fail_plain(fmt::format(
          "invalid length {}, expected struct Diagnostic with 12 elements", value.size()));
    if (value.size() > 12)
      return fail_plain(
          fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    for (std::size_t i = 0; i < value.size(); ++i)
      if (auto r = read_member(d, i, value[i]); !r) return fail(r.error());
    return d;
  }
  return fail_plain(
      fmt::format("invalid type: {}, expected struct Diagnostic", unexpected_text(value)));
}

Result<Diagnostic> diagnostic_from_value(const nlohmann::json& value) {
  return visit_diagnostic(value);
}

Result<std::vector<Diagnostic>> diagnostics_from_value(const nlohmann::json& elements) {
  return output::de_diagnostics(elements);
}

Result<Severity> severity_from_name(std::string_view name) {
  return from_name<Severity>(name, severity_names);
}
Result<Level> level_from_name(std::string_view name) { return from_name<Level>(name, level_names); }
Result<Severity> severity_from_enum_map(const nlohmann::json& object) {
  return from_enum_map<Severity>(object, severity_names);
}
Result<Level> level_from_enum_map(const nlohmann::json& object) {
  return from_enum_map<Level>(object, level_names);
}

}  // namespace types

}  // namespace ov
