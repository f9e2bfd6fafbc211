#pragma once
// The one-line form of a diagnostic, the validation summary of a change set, and the readers of
// diagnostics, their enumerations and lists of texts out of JSON answers.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/diagnostic.hpp"
#include "ov/commands/output/terminal.hpp"
#include "ov/core/error.hpp"

namespace ov::output {

// "{severity} [{level}] {location}: {message} ({code})", or without the location part when it
// is empty. No line break.
std::string diagnostic_line(const Diagnostic& diagnostic);

// The diagnostic line as it is shown on that stream: escaped on a terminal, where a line
// break or a control character in a message could fake further lines.
std::string format_diagnostic(const Diagnostic& diagnostic, Stream stream = Stream::out);

// The diagnostics of a JSON array that read, in order; anything else gives none.
std::vector<Diagnostic> diagnostics_of(const nlohmann::json& value);

// The diagnostic lines of the change set's validation and "CS-{n}: validation passed|failed".
std::string format_validation_summary(const nlohmann::json& change_set, bool passed);

// The JSON string of a level.
nlohmann::json level_to_json(Level level);

// Readers of the enumerations from a JSON string or the single-member object form.
Result<Severity> de_severity(const nlohmann::json& value);
Result<Level> de_level(const nlohmann::json& value);
Result<Level> de_level_str(std::string_view text);
Result<Level> level_variant(std::string_view text);

// The position of a diagnostic key in the key list; nothing for a key that is ignored.
std::optional<std::size_t> diagnostic_field(std::string_view key);

// Every element read as a diagnostic, or the error of the first that does not read.
Result<std::vector<Diagnostic>> de_diagnostics(const nlohmann::json& elements);

// The text of a JSON string; anything else is an invalid-type error.
Result<std::string> de_string(const nlohmann::json& value);

// Every element as a text, or the error of the first that is not a string.
Result<std::vector<std::string>> de_string_list(const nlohmann::json& elements);

}  // namespace ov::output
