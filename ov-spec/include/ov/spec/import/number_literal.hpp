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

// A value converted for a layer, or the refusal of the first number in it that no layer holds.
using Converted = std::expected<nlohmann::json, parse::NumberFault>;

// A decimal literal: an optional sign, digits with an optional "." and more digits (or "." and
// digits), an optional exponent. Sign and digits alone are an integer, unsigned from 0 (so -0 is
// 0), refused outside the signed 64-bit range; any other literal is the nearest double, refused
// when it overflows. `offset` is where the literal stands. A text of another form stays a string.
Converted decimal_number(std::string_view written, std::size_t offset);

// A refused number's key: the path's keys as TOML writes a key path, array positions as "[n]".
std::string key_path(std::span<const json::PathStep> path);

// Why a layer cannot hold the number: kOutsideI64, kFloatOverflow or kNonFinite.
std::string_view reason(parse::NumberFault::Why why);

// The refusal of a number of `text`, the input named `file`: number_refused at the line and
// column of its offset, with its key path and reason.
Error refused_number(std::string_view file, std::string_view text, const parse::NumberFault& fault);

}  // namespace ov::import
