/*
 * Finds entries in the "items" array of a list response. first_match returns a pointer into the
 * given JSON for the first item that passes a predicate, first_named matches one text member
 * exactly, and first_named_id returns that item's usable id. The pointers borrow from the list and
 * are valid only while it lives unchanged.
 */
#include "ov/commands/lookup.hpp"

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/output/json_read.hpp"

namespace ov::api {

const nlohmann::json* first_match(const nlohmann::json& list,
                                  const std::function<bool(const nlohmann::json&)>& matches) {
  const nlohmann::json& items = output::member(list, "items");
  // A missing or non-array "items" gives nullptr rather than an error.
  if (!items.is_array()) return nullptr;
  for (const auto& item : items)
    if (matches(item)) return &item;
  return nullptr;
}

const nlohmann::json* first_named(const nlohmann::json& list, std::string_view key,
                                  std::string_view name) {
  // An empty name never matches, not even items whose member holds an empty string.
  if (name.empty()) return nullptr;
  return first_match(list, [&](const nlohmann::json& item) {
    const std::string* value = output::text_member(item, key);
    return value && *value == name;
  });
}

const std::string* first_named_id(const nlohmann::json& list, std::string_view key,
                                  std::string_view name) {
  const nlohmann::json* item = first_named(list, key, name);
  // Only the first named item is checked; if it lacks a usable id, the result is nullptr even when
  // a later item of that name has one.
  return item ? usable_id(*item, "id") : nullptr;
}

}  // namespace ov::api
