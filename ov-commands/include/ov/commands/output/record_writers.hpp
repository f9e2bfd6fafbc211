#pragma once
// Writers of the JSON records that commands build themselves: lists and sets of texts, type
// conflicts, the files of an import and deep copies of JSON values.

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::json {

// An array of strings, in list order.
nlohmann::json strings_to_array(std::span<const std::string> texts);

// An array of strings, in list order, from texts held elsewhere.
nlohmann::json key_list_to_array(std::span<const std::string_view> texts);

// An array of strings, ascending.
nlohmann::json key_set_to_array(const std::set<std::string>& keys);
nlohmann::json type_names_to_array(const std::set<std::string>& types);

// One member per entry whose value is the array of its type names.
nlohmann::json type_conflicts_to_object(const std::map<std::string, std::set<std::string>>& map);

}  // namespace ov::json

namespace ov::import {

// The paths of an imported file's extra files, as an array of strings.
nlohmann::json files_to_array(std::span<const std::string> paths);

}  // namespace ov::import

namespace ov::output {

// An array of deep copies of the values, in list order.
nlohmann::json records_to_json(std::span<const nlohmann::json> records);

}  // namespace ov::output
