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

std::vector<Entry> sorted_entries(const nlohmann::json& object) {
  std::vector<Entry> out;
  if (!object.is_object()) return out;
  out.reserve(object.size());
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back({it.key(), &it.value()});
  std::stable_sort(out.begin(), out.end(), name_less);
  return out;
}

}  // namespace ov::json
