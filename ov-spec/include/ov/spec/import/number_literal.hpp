#pragma once
// Numbers as an importer's input writes them, read into the JSON numbers a layer holds: integers
// exactly, other literals as the nearest double, and a refusal for a number no layer holds,
// made where the number stands and named with its file once the importer knows it.

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "ov/core/error.hpp"
#include "ov/core/json_read.hpp"
#include "ov/spec/import/imported_file.hpp"
#include "ov/spec/number_fault.hpp"

namespace ov::import {

// A number no layer holds, refused before its file is known: the byte offset of its first
// character in the input text, the key path down to it (keys as TOML writes a key, array
// positions as "[n]"), its text as written, and why (kOutsideI64, kFloatOverflow or kNonFinite).
struct RefusedNumber {
  std::size_t offset = 0;
  std::string key;
  std::string written;
  std::string_view why;

  // The same refusal seen from one level up: from the member `name` that holds the value, or
  // from the array whose item `index` it is.
  RefusedNumber under_key(std::string_view name) &&;
  RefusedNumber at_index(std::size_t index) &&;
};

// A value converted for a layer, or the refusal of the first number in it that no layer holds.
using Converted = std::expected<nlohmann::json, RefusedNumber>;

// A decimal literal: an optional sign, digits with an optional "." and more digits (or "." and
// digits), an optional exponent. Sign and digits alone are an integer, unsigned from 0 (so -0 is
// 0), refused outside the signed 64-bit range; any other literal is the nearest double, refused
// when it overflows. `offset` is where the literal stands. A text of another form stays a string.
Converted decimal_number(std::string_view written, std::size_t offset);

// The refusal seen from the value where `path` starts (its steps outermost first).
RefusedNumber under_path(RefusedNumber refused, std::span<const json::PathStep> path);

// The refusal in `text`, the input named `file`: number_refused at the line and column of its
// offset.
Error refused_number(std::string_view file, std::string_view text, const RefusedNumber& refused);

// The same for a number that the YAML or TOML reader of `text` refused.
Error refused_number(std::string_view file, std::string_view text, const parse::NumberFault& fault);

}  // namespace ov::import
