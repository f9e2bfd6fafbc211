#pragma once
// TOML configurations read by the importers: one error form with line and column, numbers kept
// exact, and date-times passed on as their text with a warning.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/error.hpp"
#include "ov/spec/toml_reader.hpp"

namespace ov::import {

// The parse error "{file}: not valid TOML at line {l}, column {c}: {reader's message}" (no
// position part when the error has no place); the column counts characters (parse::place_of).
Error toml_error(std::string_view file, std::string_view text, const toml::ReadError& error);

// The TOML text as a table. A date-time becomes its text, with the warning "{source}: {key} is a
// date-time; imported as text" (the key dotted from the root). A number no layer holds (inf, nan,
// an integer outside the signed 64-bit range, a float past the range of a double) is refused with
// number_refused; other errors as toml_error, and memory that runs out as out_of_memory.
Result<nlohmann::json> read_toml(std::string_view source, std::string_view text,
                                 std::vector<std::string>& warnings);

}  // namespace ov::import
