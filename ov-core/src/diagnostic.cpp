/*
 * Maps Severity and Level values to their lowercase names by indexing arrays with the enumerator's
 * numeric value. Also builds a syntax-level error diagnostic tied to a file.
 */
#include "ov/core/diagnostic.hpp"

#include <array>

namespace ov {

namespace {

constexpr std::array<std::string_view, 3> severity_names = {"error", "warning", "info"};
constexpr std::array<std::string_view, 4> level_names = {"syntax", "spec", "schema", "sandbox"};

}  // namespace

std::string_view severity_text(Severity severity) {
  // The array order must follow the enumerators' numeric values; operator[] does not check bounds.
  return severity_names[static_cast<std::size_t>(severity)];
}

std::string_view level_text(Level level) { return level_names[static_cast<std::size_t>(level)]; }

Diagnostic file_error(std::string code, std::string message, std::string_view file) {
  Diagnostic d;
  d.level = Level::syntax;
  d.severity = Severity::error;
  d.code = std::move(code);
  d.message = std::move(message);
  d.file = std::string(file);
  return d;
}

}  // namespace ov
