/*
 * Reads and writes the instances tables of layer and template specs as JSON. read_instances hands
 * each entry to read_instance, which first limits the table to the allowed instance keys and then
 * reads ensure, options, merge, raw and notes. Each failure returns one text that starts with the
 * instance's quoted path. read_template_instances strips forEach and refuses ensure and merge
 * before reusing the layer reader. The writers emit only fields that are set, non-empty or other
 * than present.
 */
#include "ov/spec/instances.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ov/core/names.hpp"
#include "ov/core/quote.hpp"
#include "ov/spec/spec_codec.hpp"

namespace ov::objects {

namespace {

using json = nlohmann::json;
using Fail = std::unexpected<std::string>;

bool is_instance_key(std::string_view key) {
  return std::find(std::begin(instance_keys), std::end(instance_keys), key) !=
         std::end(instance_keys);
}

// The member of an object, or nullptr.
const json* member(const json& object, std::string_view key) {
  // Callers pass only values already checked to be tables; get_ref on any other JSON type throws.
  const auto& members = object.get_ref<const json::object_t&>();
  const auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

std::expected<spec::LayerInstance, std::string> read_instance(const std::string& key,
                                                              const json& value) {
  // Checking the key set first means a nested or misspelt table fails here, with the reason built
  // by instance_key_hint, before any field is read.
  auto table = check_table_keys(value, instance_keys);
  if (!table) return Fail(instance_key_hint(value, key, table.error()));
  const std::string k = ov::quoted(key);
  spec::LayerInstance instance;
  // A missing ensure keeps the default of LayerInstance; any value other than the strings present
  // or absent, including a non-string, fails.
  if (const json* ensure = member(value, "ensure")) {
    if (*ensure == "present")
      instance.ensure = spec::Ensure::present;
    else if (*ensure == "absent")
      instance.ensure = spec::Ensure::absent;
    else
      return Fail(fmt::format(R"(instances.{}.ensure must be "present" or "absent")", k));
  }
  if (const json* options = member(value, "options")) {
    if (!options->is_object()) return Fail(fmt::format("instances.{}.options must be a table", k));
    for (const auto& [name, option] : options->get_ref<const json::object_t&>())
      instance.options.emplace_hint(instance.options.end(), name, option);
  }
  if (const json* merge = member(value, "merge")) {
    if (!merge->is_object()) return Fail(fmt::format("instances.{}.merge must be a table", k));
    for (const auto& [path, directive] : merge->get_ref<const json::object_t&>()) {
      // Every merge entry must map a path to the string append; any other directive or JSON type
      // fails.
      if (directive != "append")
        return Fail(fmt::format("instances.{}.merge.{}: the only directive is append", k,
                                ov::quoted(path)));
      // The key is split by keypath::split_dotted_key and its segments stored; a key it cannot
      // split fails with that reader's full error text.
      auto segments = keypath::split_dotted_key(path);
      if (!segments)
        return Fail(fmt::format("instances.{}.merge: {}", k, segments.error().full_text()));
      instance.merge.insert(std::move(*segments));
    }
  }
  // raw and notes share one rule: if present they must be strings, and they are stored in the
  // matching optional field.
  for (const auto& [name, field] : {std::pair{"raw", &instance.raw}, {"notes", &instance.notes}}) {
    if (const json* text = member(value, name)) {
      if (!text->is_string()) return Fail(fmt::format("instances.{}.{} must be a string", k, name));
      *field = text->get<std::string>();
    }
  }
  return instance;
}

// Inverse of read_instance. ensure is written only when absent, options and merge only when
// non-empty, and raw and notes only when set, so an instance with nothing set writes an empty
// table.
json instance_to_value(const spec::LayerInstance& instance) {
  json out = json::object();
  if (instance.ensure == spec::Ensure::absent) out["ensure"] = "absent";
  if (!instance.options.empty()) {
    json options = json::object();
    for (const auto& [name, option] : instance.options) options[name] = option;
    out["options"] = std::move(options);
  }
  if (!instance.merge.empty()) {
    json merge = json::object();
    // Each stored path is joined back into one dotted key with the directive append, the form
    // read_instance accepts.
    for (const auto& path : instance.merge) merge[keypath::join_dotted_key(path)] = "append";
    out["merge"] = std::move(merge);
  }
  if (instance.raw) out["raw"] = *instance.raw;
  if (instance.notes) out["notes"] = *instance.notes;
  return out;
}

}  // namespace

// Rejects non-tables and reports the first member, in the object's key order, whose name is not in
// allowed; on success returns a pointer to the same value.
std::expected<const nlohmann::json*, std::string> check_table_keys(
    const nlohmann::json& value, std::span<const std::string_view> allowed) {
  if (!value.is_object()) return Fail("expected a table");
  for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
      return Fail("unknown field " + ov::quoted(key));
  }
  return &value;
}

std::string instance_key_hint(const nlohmann::json& value, std::string_view key,
                              std::string_view error) {
  const std::string k = ov::quoted(key);
  // The hint applies when the key has no dot and its first member is itself a table, the shape a
  // dotted instance key split into nested tables gives. For key a with value {b: {c: {...}}},
  // where c is not an instance key, the path becomes a.b.c and the reason suggests
  // [spec.instances."a.b.c"]. If every inner key is an instance key, the path stays a.b.
  if (value.is_object() && !value.empty() && key.find('.') == std::string_view::npos) {
    const auto& [first_key, first] = *value.get_ref<const json::object_t&>().begin();
    if (first.is_object()) {
      std::string path = fmt::format("{}.{}", key, first_key);
      for (const auto& [inner, ignored] : first.get_ref<const json::object_t&>()) {
        if (!is_instance_key(inner)) {
          path += "." + inner;
          break;
        }
      }
      return fmt::format(R"(instances.{}: {}; instance keys are one quoted key: [spec.instances."{}"])",
                         k, error, path);
    }
  }
  return fmt::format("instances.{}: {}", k, error);
}

std::expected<spec::Table<spec::LayerInstance>, std::string> read_instances(
    const nlohmann::json* value) {
  spec::Table<spec::LayerInstance> instances;
  // A null pointer means the section is absent and gives an empty table rather than an error.
  if (value == nullptr) return instances;
  if (!value->is_object()) return Fail("instances must be a table");
  for (const auto& [key, entry] : value->get_ref<const json::object_t&>()) {
    auto instance = read_instance(key, entry);
    // The first failing entry ends the whole read, and entries already read are discarded.
    if (!instance) return Fail(std::move(instance.error()));
    instances.emplace_hint(instances.end(), key, std::move(*instance));
  }
  return instances;
}

std::expected<spec::Table<spec::TemplateInstance>, std::string> read_template_instances(
    const nlohmann::json* value) {
  spec::Table<spec::TemplateInstance> instances;
  if (value == nullptr) return instances;
  if (!value->is_object()) return Fail("instances must be a table");
  // First pass: what only templates refuse or take, over every instance.
  json remaining = json::object();
  for (const auto& [key, entry] : value->get_ref<const json::object_t&>()) {
    const std::string k = ov::quoted(key);
    if (!entry.is_object()) return Fail(fmt::format("instances.{} must be a table", k));
    // The entry is copied because extracting forEach changes the table, and the copy without
    // forEach is what the layer reader later sees.
    json table = entry;
    std::optional<spec::ForEach> for_each;
    if (auto node = table.get_ref<json::object_t&>().extract("forEach")) {
      auto read = spec_codec::deserialize_for_each(std::move(node.mapped()));
      if (!read) return Fail(fmt::format("instances.{}.forEach: {}", k, read.error().text()));
      for_each = std::move(*read);
    }
    // ensure and merge are refused here even though the layer reader accepts them.
    for (const char* refused : {"ensure", "merge"}) {
      if (table.contains(refused))
        return Fail(fmt::format("instances.{}: template instances take no {}", k, refused));
    }
    // Creating the entry here records forEach, or its absence, for every key before the second
    // pass fills in the instance.
    instances[key].for_each = std::move(for_each);
    remaining[key] = std::move(table);
  }
  // Second pass: the instances themselves, by the layer rules.
  auto read = read_instances(&remaining);
  if (!read) return Fail(std::move(read.error()));
  // remaining has the same keys as the first pass, so each lookup finds the entry created there.
  for (auto& [key, instance] : *read) instances[key].instance = std::move(instance);
  return instances;
}

nlohmann::json instances_to_value(const spec::Table<spec::LayerInstance>& instances) {
  json out = json::object();
  for (const auto& [key, instance] : instances) out[key] = instance_to_value(instance);
  return out;
}

nlohmann::json instances_to_value(const spec::Table<spec::TemplateInstance>& instances) {
  json out = json::object();
  // forEach is not written here; template_to_value adds it afterwards for the instances that have
  // it.
  for (const auto& [key, instance] : instances) out[key] = instance_to_value(instance.instance);
  return out;
}

}  // namespace ov::objects
