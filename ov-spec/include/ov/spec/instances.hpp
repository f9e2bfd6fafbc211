#pragma once
// The instances of layers and templates (the plug-in instances they configure), the check of a
// hand-read table's keys, and the way back to JSON.

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ov/spec/records.hpp"

namespace ov::spec {

// Whether an instance is wanted.
enum class Ensure : std::uint8_t { present, absent };

// The segments of a dotted key path.
using KeyPath = std::vector<std::string>;

// One entry of a layer's `instances`.
struct LayerInstance {
  Ensure ensure = Ensure::present;
  Table<FreeValue> options;
  std::set<KeyPath> merge;  // each path carries the one directive, append
  std::optional<std::string> raw;
  std::optional<std::string> notes;
  bool operator==(const LayerInstance&) const = default;
};

// One entry of a template's `instances`: a layer instance (never absent, never merging) with an
// optional forEach.
struct TemplateInstance {
  std::optional<ForEach> for_each;
  LayerInstance instance;
  bool operator==(const TemplateInstance&) const = default;
};

}  // namespace ov::spec

namespace ov::objects {

// The allowed keys of an instance table, in order.
inline constexpr std::string_view instance_keys[] = {"ensure", "options", "merge", "raw", "notes"};

// The value as a table whose keys (walked in byte order) are all allowed, else "expected a
// table" or "unknown field {key quoted}" for the first other key.
std::expected<const nlohmann::json*, std::string> check_table_keys(
    const nlohmann::json& value, std::span<const std::string_view> allowed);

// A layer's `instances` (nullptr when absent) by instance key, or the first failure.
std::expected<spec::Table<spec::LayerInstance>, std::string> read_instances(
    const nlohmann::json* value);

// A template's `instances` (nullptr when absent): forEach, ensure and merge of every instance
// first, then the instances as a layer's.
std::expected<spec::Table<spec::TemplateInstance>, std::string> read_template_instances(
    const nlohmann::json* value);

// "instances.{key}: {error}", with the quoted-key hint when an unquoted dotted key made TOML
// nest the instance's table.
std::string instance_key_hint(const nlohmann::json& value, std::string_view key,
                              std::string_view error);

// One JSON table per instance: ensure only when absent, options and merge when not empty (merge
// paths joined by `keypath::join_dotted_key`), raw and notes when present.
nlohmann::json instances_to_value(const spec::Table<spec::LayerInstance>& instances);
// The same through each template instance's `instance`; the forEach is not written here.
nlohmann::json instances_to_value(const spec::Table<spec::TemplateInstance>& instances);

}  // namespace ov::objects
