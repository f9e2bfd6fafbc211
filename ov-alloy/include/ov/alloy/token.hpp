#pragma once
// Reading the remote-configuration token an Alloy installation already holds.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/alloy_syntax/tree.hpp"

namespace ov::alloy {

// The first attribute with that name directly in a body, or none.
const alloy_syntax::AlloyAttribute* find_attribute(
    const std::vector<alloy_syntax::AlloyStatement>& body, std::string_view name);

// The string bearer_token of the first top-level remotecfg block that has one. A text that does
// not parse, or a token written as anything but a string, gives none.
std::optional<std::string> remotecfg_bearer_token(std::string_view text);

}  // namespace ov::alloy
