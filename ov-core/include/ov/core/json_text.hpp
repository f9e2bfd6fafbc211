#pragma once
// The program's one JSON writer. Numbers and escapes are written in the program's own forms
// (nlohmann's dump differs), so every JSON text, pretty or compact, comes from here.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ov::json {

// The value as JSON text, two spaces of indent per level, members in the order the value holds
// them (ascending byte order). No final line feed.
std::string to_pretty(const nlohmann::json& value);

// The value as compact JSON text (no blanks), for request bodies.
std::string to_compact(const nlohmann::json& value);

// A double in the shortest form that reads back as the same value: "2.0", "0.1", "1e21",
// "1.5e-7", "0.00001". Non-finite values give "null".
std::string format_double(double value);

// A number held as the text it was written with, for a number that neither a 64-bit integer nor
// a double holds as written (an integer beyond the 64-bit range, "-0"). The writer writes the text
// unchanged. `text` must be a valid JSON number.
nlohmann::json number_text(std::string_view text);

// The text of a value made by number_text; absent for every other value.
std::optional<std::string_view> as_number_text(const nlohmann::json& value);

// Appends a JSON string literal: '"' and '\' escaped, \b \t \n \f \r, other control characters
// as \u00xx (lower-case hex), everything else as it is.
void append_string(std::string& out, std::string_view text);

}  // namespace ov::json
