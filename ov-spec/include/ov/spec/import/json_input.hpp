#pragma once
// JSON configurations read by the importers: one error form with the reader's line, and numbers
// kept exactly as written or refused where they stand.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "ov/core/error.hpp"

namespace ov::import {

// The JSON text as a value, its numbers read by decimal_number (so -0 is the integer 0). Fails
// with the parse error "{file}: not valid JSON: {reader's message}" carrying the reader's line, or
// with number_refused for a number no layer holds as written: an integer outside the signed
// 64-bit range, or a float beyond the range of a double; memory that runs out is out_of_memory.
// With JsonKeys::unique a key given twice in one object, at any level, fails the read at the second
// one: "{file}: not valid JSON: duplicate key: {quoted key} at line {} column {}" (the key cut as a
// literal in a message); else the later member wins.
enum class JsonKeys : bool { later_wins, unique };
Result<nlohmann::json> read_json(std::string_view file, std::string_view text,
                                 JsonKeys keys = JsonKeys::later_wins);

}  // namespace ov::import
