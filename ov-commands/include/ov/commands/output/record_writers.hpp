#pragma once
// Writers of the JSON records that commands build themselves: lists and sets of texts, type
// conflicts, the files of an import, deep copies of JSON values, and the MIB object records
// with their table rows.

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ov/mib/model.hpp"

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

namespace ov::mib {

// "node", "scalar", "table", "row", "column", "notification" or "conformance".
std::string_view kind_text(MibKind kind);

// The kind's name as a JSON string.
nlohmann::json kind_name(MibKind kind);

// Sets the member `key` of the object to the kind's name.
void put_kind(nlohmann::json& object, std::string_view key, MibKind kind);

// "name", "module", "oid" and "kind" always; "syntax", "access", "units" and "description" when
// present; "index" when not empty. Never null.
nlohmann::json object_json(const MibObject& object);

// "name", "module" and "parent" (empty when there is none).
nlohmann::json object_summary_json(const UnresolvedObject& object);

// An array of `object_json` of each, in list order.
nlohmann::json objects_to_array(std::span<const MibObject* const> objects);

// An array of `object_summary_json` of each, in list order.
nlohmann::json objects_to_summary_array(std::span<const UnresolvedObject> objects);

// Appends one row per object: name, OID, kind, syntax, access, units (an absent one empty).
void collect_object_rows(std::span<const MibObject* const> objects,
                         std::vector<std::vector<std::string>>& rows);

}  // namespace ov::mib
