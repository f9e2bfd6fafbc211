/*
 * Converts program values into nlohmann::json for JSON output. String ranges become arrays, a map
 * of type sets becomes an object of arrays, and record spans become arrays. MIB objects become
 * either JSON objects or six-cell table rows. kind_text is shared by the JSON writers and
 * collect_object_rows, so both spell a MibKind the same way.
 */
#include "ov/commands/output/record_writers.hpp"

#include <nlohmann/json.hpp>

namespace ov::json {

namespace {

// Works for any sized range of string-like elements. Each element is copied into a std::string
// after the array is reserved to the range's size, and std::set input keeps its sorted order.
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

// Keys keep the map's sorted order, and each value becomes a sorted array. For example, {"a":
// {"str","int"}} becomes {"a": ["int","str"]}.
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

namespace ov::mib {

// A value outside the listed enumerators falls through to "node".
std::string_view kind_text(MibKind kind) {
  switch (kind) {
    case MibKind::node: return "node";
    case MibKind::scalar: return "scalar";
    case MibKind::table: return "table";
    case MibKind::row: return "row";
    case MibKind::column: return "column";
    case MibKind::notification: return "notification";
    case MibKind::conformance: return "conformance";
  }
  return "node";
}

nlohmann::json kind_name(MibKind kind) { return std::string(kind_text(kind)); }

void put_kind(nlohmann::json& object, std::string_view key, MibKind kind) {
  object[std::string(key)] = kind_name(kind);
}

// name, module, oid and kind are always written. The optional fields, and index when it is
// non-empty, are added only when present, so an absent field has no key at all rather than null.
nlohmann::json object_json(const MibObject& object) {
  nlohmann::json out = {{"name", object.name}, {"module", object.module}, {"oid", object.oid}};
  put_kind(out, "kind", object.kind);
  if (object.syntax) out["syntax"] = *object.syntax;
  if (object.access) out["access"] = *object.access;
  if (object.units) out["units"] = *object.units;
  if (!object.index.empty()) out["index"] = json::strings_to_array(object.index);
  if (object.description) out["description"] = *object.description;
  return out;
}

nlohmann::json object_summary_json(const UnresolvedObject& object) {
  return {{"name", object.name}, {"module", object.module}, {"parent", object.parent}};
}

// Each pointer is dereferenced, so the span must hold no null pointers.
nlohmann::json objects_to_array(std::span<const MibObject* const> objects) {
  nlohmann::json out = nlohmann::json::array();
  out.get_ref<nlohmann::json::array_t&>().reserve(objects.size());
  for (const MibObject* o : objects) out.push_back(object_json(*o));
  return out;
}

nlohmann::json objects_to_summary_array(std::span<const UnresolvedObject> objects) {
  nlohmann::json out = nlohmann::json::array();
  out.get_ref<nlohmann::json::array_t&>().reserve(objects.size());
  for (const UnresolvedObject& o : objects) out.push_back(object_summary_json(o));
  return out;
}

// Appends to rows rather than replacing them. Each row has six cells (name, OID, kind, syntax,
// access, units), with empty strings for missing optional fields.
void collect_object_rows(std::span<const MibObject* const> objects,
                         std::vector<std::vector<std::string>>& rows) {
  rows.reserve(rows.size() + objects.size());
  for (const MibObject* o : objects)
    rows.push_back({o->name, o->oid, std::string(kind_text(o->kind)), o->syntax.value_or(""),
                    o->access.value_or(""), o->units.value_or("")});
}

}  // namespace ov::mib
