#pragma once
// A fixed member order for JSON values: members in ascending byte order of their names, so the
// text written from a value does not depend on the order its members arrived in.

#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

namespace ov::json {

// A member of an object: its name and its value, both borrowed from the object.
struct Entry {
  std::string_view name;
  const nlohmann::json* value;
};

// A copy of the value with every object, at any depth, in canonical member order. Arrays keep
// their order; numbers keep their kind (10 and 10.0 stay distinct).
nlohmann::json canonicalize(const nlohmann::json& value);

// True when two values are of the same kind and equal: numbers only when both are unsigned, both
// signed or both floats (so 1 and 1.0 differ, unlike nlohmann's `==`); arrays in order; objects
// by their members.
bool exactly_equal(const nlohmann::json& a, const nlohmann::json& b);

// The members of an object in canonical order (empty for anything but an object).
std::vector<Entry> sorted_entries(const nlohmann::json& object);

}  // namespace ov::json
