#pragma once
// The readers of diagnostics out of JSON answers. `Diagnostic`, `Level` and `Severity` are core
// values (ov/core/diagnostic.hpp), in the namespace `ov` where the callers name them.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/diagnostic.hpp"
#include "ov/core/error.hpp"

namespace ov {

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

// How a reader names an unexpected JSON value in its message ("string \"x\"", "map").
std::string unexpected_text(const nlohmann::json& value);

}  // namespace types

}  // namespace ov
