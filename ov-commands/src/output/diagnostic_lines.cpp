/*
 * Turns diagnostics into display lines and decodes diagnostics, levels, severities and strings
 * from JSON values. diagnostic_line builds one line of text from a Diagnostic's optional location
 * parts. format_diagnostic passes that line through shown_text for a stream.
 * format_validation_summary prints every diagnostic found under a change set's validation object,
 * then a pass or fail line. The decoders return Result values: diagnostics_of drops elements that
 * fail to decode, while de_diagnostics and de_string_list stop at the first bad element and return
 * its error.
 */
#include "ov/commands/output/diagnostic_lines.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "ov/commands/output/json_read.hpp"
#include "ov/core/json_record.hpp"

namespace ov::output {

namespace {

// Keys a diagnostic object may carry. diagnostic_field maps a key to its position in this list, so
// reordering the entries changes every index it returns.
constexpr std::array<std::string_view, 12> diagnostic_keys = {
    "level", "severity", "code",       "message",       "file",          "path",
    "line",  "host",     "agent_kind", "agent_version", "artifact_hash", "secret"};

// Reservations for lists read from arrays stop at 1 MiB of elements; longer lists grow as read.
template <class T>
std::size_t capped_reserve(std::size_t claimed) {
  // For example, if sizeof(T) is 32, at most 32768 elements are reserved, however large the
  // claimed count is.
  return std::min(claimed, std::size_t{1024 * 1024} / sizeof(T));
}

// Decodes an enum written either as its name or as an object. A string goes to from_name, an
// object goes to from_map, and any other JSON type yields an error naming the unexpected value.
template <class E, class FromName, class FromMap>
Result<E> de_enum(const nlohmann::json& value, FromName from_name, FromMap from_map) {
  if (value.is_string()) return from_name(value.get_ref<const std::string&>());
  if (value.is_object()) return from_map(value);
  return fail_plain(
      fmt::format("invalid type: {}, expected string or map", json::unexpected_text(value)));
}

}  // namespace

std::string format_diagnostic(const Diagnostic& d, Stream stream) {
  return shown_text(diagnostic_line(d), stream, LineFeeds::escape);
}

std::string diagnostic_line(const Diagnostic& d) {
  std::string location;
  if (d.file) {
    location += *d.file;
    if (d.line) location += fmt::format(":{}", *d.line);
  }
  if (d.path) {
    if (!location.empty()) location.push_back(' ');
    location += *d.path;
  }
  if (d.host) location += fmt::format(" [{}]", *d.host);
  if (d.agent_kind && d.agent_version)
    location += fmt::format(" [{} {}]", *d.agent_kind, *d.agent_version);
  if (location.empty())
    return fmt::format("{} [{}] {} ({})", severity_text(d.severity), level_text(d.level), d.message,
                       d.code);
  return fmt::format("{} [{}] {}: {} ({})", severity_text(d.severity), level_text(d.level),
                     location, d.message, d.code);
}

// Lenient decode: a non-array gives an empty list, and elements that diagnostic_from_value rejects
// are dropped without an error.
std::vector<Diagnostic> diagnostics_of(const nlohmann::json& value) {
  std::vector<Diagnostic> out;
  if (!value.is_array()) return out;
  out.reserve(capped_reserve<Diagnostic>(value.size()));
  for (const auto& e : value)
    if (auto d = types::diagnostic_from_value(e)) out.push_back(std::move(*d));
  return out;
}

std::string format_validation_summary(const nlohmann::json& change_set, bool passed) {
  std::string out;
  // Each diagnostic gets its own line before the final summary, e.g. "CS-42: validation failed".
  for (const auto& d : diagnostics_of(member(member(change_set, "validation"), "diagnostics"))) {
    out += format_diagnostic(d);
    out.push_back('\n');
  }
  out += fmt::format("CS-{}: validation {}\n", json_text(member(change_set, "number")),
                     passed ? "passed" : "failed");
  return out;
}

nlohmann::json level_to_json(Level level) { return std::string(level_text(level)); }

Result<Severity> de_severity(const nlohmann::json& value) {
  return de_enum<Severity>(value, types::severity_from_name, types::severity_from_enum_map);
}

Result<Level> de_level(const nlohmann::json& value) {
  return de_enum<Level>(value, types::level_from_name, types::level_from_enum_map);
}

// Gives the same result as level_variant; both defer to types::level_from_name.
Result<Level> de_level_str(std::string_view text) { return level_variant(text); }

Result<Level> level_variant(std::string_view text) { return types::level_from_name(text); }

// Returns the key's index in diagnostic_keys, e.g. "code" gives 2, or nullopt for an unknown key.
std::optional<std::size_t> diagnostic_field(std::string_view key) {
  const auto it = std::find(diagnostic_keys.begin(), diagnostic_keys.end(), key);
  if (it == diagnostic_keys.end()) return std::nullopt;
  return static_cast<std::size_t>(it - diagnostic_keys.begin());
}

// Strict counterpart of diagnostics_of: the first element that visit_diagnostic rejects ends the
// decode, and its error is returned. A non-array still succeeds with an empty list.
Result<std::vector<Diagnostic>> de_diagnostics(const nlohmann::json& elements) {
  std::vector<Diagnostic> out;
  if (!elements.is_array()) return out;
  out.reserve(capped_reserve<Diagnostic>(elements.size()));
  for (const auto& e : elements) {
    auto d = types::visit_diagnostic(e);
    if (!d) return fail(d.error());
    out.push_back(std::move(*d));
  }
  return out;
}

Result<std::string> de_string(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  return fail_plain(
      fmt::format("invalid type: {}, expected a string", json::unexpected_text(value)));
}

// One non-string element fails the whole list with de_string's error; a non-array gives an empty
// list.
Result<std::vector<std::string>> de_string_list(const nlohmann::json& elements) {
  std::vector<std::string> out;
  if (!elements.is_array()) return out;
  out.reserve(capped_reserve<std::string>(elements.size()));
  for (const auto& e : elements) {
    auto s = de_string(e);
    if (!s) return fail(s.error());
    out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace ov::output
