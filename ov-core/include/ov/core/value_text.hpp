#pragma once
// Short texts of values as people type them, for suite matrices, parameters and noted names.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ov::text {

// A string as it is (no quotes), "true"/"false", a number as the JSON writer writes it, and the
// compact JSON text of null, arrays and tables.
std::string value_text(const nlohmann::json& value);

// "{text} [{note}]" with a note (also an empty one), else the text unchanged.
std::string with_paren_note(std::string_view text, const std::optional<std::string>& note);

}  // namespace ov::text
