#pragma once
// The one rule of every look-up that lists a collection and picks an item of it: the items are
// walked in the answer's order and the first one that matches decides. A later item is never
// taken in its place, not even when the first has no usable id: the user's name then names
// nothing the command could act on, and another object of that name is not the one they meant.

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace ov::api {

// The first element of the list answer's "items" that `matches` accepts; null when there is
// none, or when "items" is missing or not an array.
const nlohmann::json* first_match(const nlohmann::json& list,
                                  const std::function<bool(const nlohmann::json&)>& matches);

// first_match of the items whose member `key` is a text equal to `name`, byte for byte. An empty
// name names no item.
const nlohmann::json* first_named(const nlohmann::json& list, std::string_view key,
                                  std::string_view name);

// The "id" of first_named's item when it is usable (usable_id); null when no item has that name
// or the first that has it has no usable id.
const std::string* first_named_id(const nlohmann::json& list, std::string_view key,
                                  std::string_view name);

}  // namespace ov::api
