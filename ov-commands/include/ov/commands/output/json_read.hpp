#pragma once
// Small readers of API answers shared by the printers: members that may be missing, integers,
// compact JSON texts, indented lines and upper-cased headers.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ov::output {

// The JSON null, for members that are missing.
const nlohmann::json& null_json();

// The member `key` of an object; null when it is missing or `value` is not an object.
const nlohmann::json& member(const nlohmann::json& value, std::string_view key);

// The member `key` when it is a JSON string; null when it is missing or of another type.
const std::string* text_member(const nlohmann::json& value, std::string_view key);

// The value when it is an integer that fits a signed 64-bit integer.
std::optional<std::int64_t> exact_int64(const nlohmann::json& value);

// The value as a signed 64-bit integer; 0 when it is missing, not an integer or out of range.
std::int64_t integer_of(const nlohmann::json& value);

// The compact JSON text of a value ("null" for null).
std::string json_text(const nlohmann::json& value);

// The string of a JSON string; the empty text for anything else.
std::string text_of(const nlohmann::json& value);

// True only for the JSON value true.
bool is_true(const nlohmann::json& value);

// True for an array with at least one element.
bool non_empty_array(const nlohmann::json& value);

// Each line of the text (split at "\n", a "\r" before it dropped, no extra line after a final
// "\n") written as two blanks, the line and "\n".
std::string indent_lines(std::string_view text);

// The full Unicode upper-case mapping of the text ("ß" gives "SS").
std::string upper_case(std::string_view text);

}  // namespace ov::output
