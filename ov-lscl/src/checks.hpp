#pragma once
// The rules a parsed pipeline must pass before it is returned: unique ids, unquoted plugin
// names, one codec, valid numbers, unique hash keys, xor and nand alone, matches on fields.

#include <optional>
#include <string_view>

#include "condition.hpp"
#include "ov/lscl/parser.hpp"
#include "ov/lscl/tree.hpp"

namespace ov::lscl {

// The first rule the configuration fails, walking its sections in text order, or nothing.
std::optional<LsclParseError> check_config(const LsclConfig& config,
                                           const ConditionTable& conditions,
                                           std::string_view text, bool support_escapes);

// Whether two values are written alike (two distinct plugin blocks never are).
bool values_equal(const LsclValue& a, const LsclValue& b);

}  // namespace ov::lscl
