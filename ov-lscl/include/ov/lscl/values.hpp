#pragma once
// Plugin settings as JSON values: escapes of quoted strings, numbers, arrays, hashes, nested
// plugins, and the merge of settings given more than once.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ov/lscl/tree.hpp"
#include "ov/spec/import/number_literal.hpp"

namespace ov::lscl {

// The text with its backslash escapes resolved when support_escapes is on (\" \' \\ \n \r \t
// \0; any other backslash stays with the character after it), else unchanged.
std::string unescape(std::string_view text, bool support_escapes);

// A value as JSON: barewords true and false as booleans when `booleans` is on, strings
// unescaped, numbers as integers or floats, hashes with the later of two equal keys, a nested
// plugin as {name: settings}. A number no layer holds (an integer outside the signed 64-bit
// range, a fraction past the largest double) is refused, its key path taken from the value.
import::Converted value_to_json(const LsclValue& value, bool support_escapes, bool booleans);

// The settings of a plugin as one object, settings given more than once merged in text order;
// a refused number's key path starts at its setting's name.
import::Converted attributes_to_json(const std::vector<LsclAttribute>& attributes,
                                     bool support_escapes, bool booleans);

// A setting given again: arrays extended, objects merged member by member, an equal value kept
// once, anything else paired as [earlier, later].
nlohmann::json merge_json(nlohmann::json earlier, nlohmann::json later);

}  // namespace ov::lscl
