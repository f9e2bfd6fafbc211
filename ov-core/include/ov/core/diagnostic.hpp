#pragma once
// One finding of a check, local or from the API, and its two enumerations.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

// How grave a finding is.
enum class Severity : std::uint8_t { error = 0, warning = 1, info = 2 };

// Which stage of checking found it.
enum class Level : std::uint8_t { syntax = 0, spec = 1, schema = 2, sandbox = 3 };

// "error", "warning", "info".
std::string_view severity_text(Severity severity);

// "syntax", "spec", "schema", "sandbox".
std::string_view level_text(Level level);

// One finding: what, where and about which host or agent.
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

// An error of level syntax about a file, as local checks report them; the rest is absent.
Diagnostic file_error(std::string code, std::string message, std::string_view file);

}  // namespace ov
