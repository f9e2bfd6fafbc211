#pragma once
// One finding of a check, local or from the API, and its two enumerations.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/error.hpp"

namespace ov {

enum class Severity : std::uint8_t { error = 0, warning = 1, info = 2 };

enum class Level : std::uint8_t { syntax = 0, spec = 1, schema = 2, sandbox = 3 };

// "error", "warning", "info".
std::string_view severity_text(Severity severity);

// "syntax", "spec", "schema", "sandbox".
std::string_view level_text(Level level);

struct Diagnostic {
  Level level = Level::syntax;
  Severity severity = Severity::error;
  std::string code;
  std::string message;
  std::optional<std::string> file;
  std::optional<std::string> path;  // the dotted path of the field within the file
  std::optional<std::uint32_t> line;
  std::optional<std::string> host;
  std::optional<std::string> agent_kind;  // free text, not only the known agent kinds
  std::optional<std::string> agent_version;
  std::optional<std::string> artifact_hash;  // kept, never shown
  std::optional<std::string> secret;         // kept, never shown

  bool operator==(const Diagnostic&) const = default;
};

namespace types {

// Reads a diagnostic from its object form or its array form (members in key-list order).
Result<Diagnostic> visit_diagnostic(const nlohmann::json& value);

// The same reading of a value held by someone else.
Result<Diagnostic> diagnostic_from_value(const nlohmann::json& value);

// Every element of an array, or the error of the first that does not read (error bodies).
Result<std::vector<Diagnostic>> diagnostics_from_value(const nlohmann::json& elements);

// The enumeration named exactly `name`, or an unknown-variant error.
Result<Severity> severity_from_name(std::string_view name);
Result<Level> level_from_name(std::string_view name);

// The object form: one member whose key is the name and whose value is null.
Result<Severity> severity_from_enum_map(const nlohmann::json& object);
Result<Level> level_from_enum_map(const nlohmann::json& object);

}  // namespace types

}  // namespace ov
