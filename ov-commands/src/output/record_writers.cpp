#include "ov/commands/output/record_writers.hpp"

#include <nlohmann/json.hpp>

namespace ov::json {

namespace {

template <class Range>
nlohmann::json string_array(const Range& texts) {
  nlohmann::json out = nlohmann::json::array();
  out.get_ref<nlohmann::json::array_t&>().reserve(std::size(texts));
  for (const auto& t : texts) out.push_back(std::string(t));
  return out;
}

}  // namespace

nlohmann::json strings_to_array(std::span<const std::string> texts) { return string_array(texts); }

nlohmann::json key_list_to_array(std::span<const std::string_view> texts) {
  return string_array(texts);
}

nlohmann::json key_set_to_array(const std::set<std::string>& keys) { return string_array(keys); }

nlohmann::json type_names_to_array(const std::set<std::string>& types) {
  return string_array(types);
}

nlohmann::json type_conflicts_to_object(const std::map<std::string, std::set<std::string>>& map) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, types] : map) out[key] = type_names_to_array(types);
  return out;
}

}  // namespace ov::json

namespace ov::import {

nlohmann::json files_to_array(std::span<const std::string> paths) {
  return json::strings_to_array(paths);
}

}  // namespace ov::import

namespace ov::output {

nlohmann::json records_to_json(std::span<const nlohmann::json> records) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& r : records) out.push_back(r);
  return out;
}

}  // namespace ov::output
