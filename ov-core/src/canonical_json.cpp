/*
 * Rebuilds a JSON value with each object's members inserted in byte order of their names,
 * recursing through arrays and objects, and compares two values strictly by type and content.
 * sorted_entries supplies the name and value-pointer pairs that canonicalize walks, and
 * exactly_equal recurses in the same shape without sorting.
 */
#include "ov/core/canonical_json.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace ov::json {

namespace {

// Byte order: std::string_view compares through char_traits<char>, which compares as unsigned
// char, so "B" < "a" < "ab" < "b" and bytes above 0x7F sort last.
bool name_less(const Entry& a, const Entry& b) { return a.name < b.name; }

}  // namespace

nlohmann::json canonicalize(const nlohmann::json& value) {
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    // Reserves the array's final size so the pushes below do not reallocate.
    out.get_ref<nlohmann::json::array_t&>().reserve(value.size());
    for (const nlohmann::json& element : value) out.push_back(canonicalize(element));
    return out;
  }
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const Entry& entry : sorted_entries(value))
      out[std::string(entry.name)] = canonicalize(*entry.value);
    return out;
  }
  return value;
}

bool exactly_equal(const nlohmann::json& a, const nlohmann::json& b) {
  // type() tells integer, unsigned and float numbers apart, so 1 and 1.0 are unequal here even
  // though the json == operator compares them as equal numbers.
  if (a.type() != b.type()) return false;
  // std::ranges::equal also fails on arrays of different lengths.
  if (a.is_array()) return std::ranges::equal(a, b, exactly_equal);
  if (a.is_object()) {
    // With equal sizes and unique keys, finding every key of a in b means both have the same key
    // set.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !exactly_equal(it.value(), *other)) return false;
    }
    return true;
  }
  return a == b;
}

std::vector<Entry> sorted_entries(const nlohmann::json& object) {
  std::vector<Entry> out;
  // A value that is not an object yields no entries.
  if (!object.is_object()) return out;
  out.reserve(object.size());
  // Each entry points into `object`, so the entries are only usable while that value lives and
  // stays unchanged.
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back({it.key(), &it.value()});
  std::stable_sort(out.begin(), out.end(), name_less);
  return out;
}

}  // namespace ov::json
