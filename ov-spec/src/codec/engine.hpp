#pragma once
// The reading engine of the spec records: path links and the tracker of the first failing path,
// the codec of every field type, and the descriptor-driven record reader and writer.
//
// A record is described once, by its type name and its fields (key, reader, writer, whether the
// key is required and whether it is left out at its default). The member reader, the positional
// reader, the undeclared-key message, the length text and the writer all walk that one list.

#include <concepts>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ov/core/kinds.hpp"
#include "ov/spec/read_error.hpp"
#include "ov/spec/records/common.hpp"

namespace ov::spec_codec::detail {

using json = nlohmann::json;

// A read gives the value or the failure's message; the path goes to the tracker.
template <class T>
using Read = std::expected<T, std::string>;

// Where a reader stands: one link of a chain that lives on the stack of the reading calls.
struct PathLink {
  enum class Kind { root, key, index, variant, transparent, non_text };
  Kind kind = Kind::root;
  const PathLink* parent = nullptr;
  std::string_view text;
  std::uint64_t position = 0;

  PathLink key(std::string_view k) const { return {Kind::key, this, k, 0}; }
  PathLink index(std::uint64_t i) const { return {Kind::index, this, {}, i}; }
  PathLink variant(std::string_view name) const { return {Kind::variant, this, name, 0}; }
};

// Holds the path of the first failure recorded in one read; later recordings change nothing.
class PathTracker {
 public:
  void record(const PathLink& link);
  ErrorPath take() { return path_ ? std::move(*path_) : ErrorPath{}; }

 private:
  std::optional<ErrorPath> path_;
};

// How a value found is named in messages: "null", "boolean `true`", "integer `5`",
// "floating point `0.5`", "string \"x\"", "sequence", "map".
std::string name_value(const json& value);
std::string invalid_type(const json& value, std::string_view expected);
std::string invalid_value(const json& value, std::string_view expected);

// Records the link and gives the failure.
inline std::unexpected<std::string> fail_at(PathTracker& tracker, const PathLink& link,
                                            std::string message) {
  tracker.record(link);
  return std::unexpected(std::move(message));
}

// ---- Codecs: one per field type, each with `read` (value taken over) and `write`. ----

template <class T>
struct Codec;

template <>
struct Codec<std::string> {
  static Read<std::string> read(json&& value, const PathLink& link, PathTracker& tracker);
  static json write(const std::string& value);
};
template <>
struct Codec<bool> {
  static Read<bool> read(json&& value, const PathLink& link, PathTracker& tracker);
  static json write(bool value);
};
template <>
struct Codec<std::uint16_t> {
  static Read<std::uint16_t> read(json&& value, const PathLink& link, PathTracker& tracker);
  static json write(std::uint16_t value);
};
template <>
struct Codec<std::uint32_t> {
  static Read<std::uint32_t> read(json&& value, const PathLink& link, PathTracker& tracker);
  static json write(std::uint32_t value);
};
template <>
struct Codec<double> {
  static Read<double> read(json&& value, const PathLink& link, PathTracker& tracker);
  static json write(double value);
};
// A free JSON value: copied whatever its kind; never fails.
template <>
struct Codec<json> {
  static Read<json> read(json&& value, const PathLink& link, PathTracker& tracker);
  static json write(const json& value);
};
template <>
struct Codec<spec::ParamText> {
  static Read<spec::ParamText> read(json&& value, const PathLink& link, PathTracker& tracker);
  static json write(const spec::ParamText& value);
};
template <>
struct Codec<spec::TestSecret> {
  static Read<spec::TestSecret> read(json&& value, const PathLink& link, PathTracker& tracker);
  static json write(const spec::TestSecret& value);
};
template <>
struct Codec<spec::TestFile> {
  static Read<spec::TestFile> read(json&& value, const PathLink& link, PathTracker& tracker);
  static json write(const spec::TestFile& value);
};
template <>
struct Codec<spec::Evidence> {
  static Read<spec::Evidence> read(json&& value, const PathLink& link, PathTracker& tracker);
  static json write(spec::Evidence value);
};

// A label selector: the table form, read by the core selector reader.
template <>
struct Codec<spec::Selector> {
  static Read<spec::Selector> read(json&& value, const PathLink& link, PathTracker& tracker);
  static json write(const spec::Selector& value);
};

// An optional value: null reads as absent; anything else is read as T at the same path.
template <class T>
struct Codec<std::optional<T>> {
  static Read<std::optional<T>> read(json&& value, const PathLink& link, PathTracker& tracker) {
    if (value.is_null()) return std::optional<T>{};
    const PathLink inner{PathLink::Kind::transparent, &link, {}, 0};
    auto read = Codec<T>::read(std::move(value), inner, tracker);
    if (!read) return fail_at(tracker, link, std::move(read.error()));
    return std::optional<T>(std::move(*read));
  }
};

// A list: a JSON array, each element read at its index.
template <class T>
struct Codec<std::vector<T>> {
  static Read<std::vector<T>> read(json&& value, const PathLink& link, PathTracker& tracker) {
    if (!value.is_array()) return fail_at(tracker, link, invalid_type(value, "a sequence"));
    auto& elements = value.get_ref<json::array_t&>();
    std::vector<T> list;
    constexpr std::size_t cap = (1u << 20) / sizeof(T);
    list.reserve(std::min(elements.size(), cap));
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const PathLink at = link.index(i);
      auto element = Codec<T>::read(std::move(elements[i]), at, tracker);
      if (!element) return fail_at(tracker, link, std::move(element.error()));
      list.push_back(std::move(*element));
    }
    return list;
  }
  static json write(const std::vector<T>& list) {
    json array = json::array();
    array.get_ref<json::array_t&>().reserve(list.size());
    for (const auto& element : list) array.push_back(Codec<T>::write(element));
    return array;
  }
};

// A table: a JSON object, each value read under its key.
template <class T>
struct Codec<spec::Table<T>> {
  static Read<spec::Table<T>> read(json&& value, const PathLink& link, PathTracker& tracker) {
    if (!value.is_object()) return fail_at(tracker, link, invalid_type(value, "a map"));
    spec::Table<T> table;
    for (auto& [key, member] : value.get_ref<json::object_t&>()) {
      const PathLink at = link.key(key);
      auto entry = Codec<T>::read(std::move(member), at, tracker);
      if (!entry) return fail_at(tracker, link, std::move(entry.error()));
      table.emplace_hint(table.end(), key, std::move(*entry));
    }
    return table;
  }
  static json write(const spec::Table<T>& table) {
    json object = json::object();
    for (const auto& [key, entry] : table) object[key] = Codec<T>::write(entry);
    return object;
  }
};

// ---- Enumerations: a text, or a table of one member whose value is null. ----

// The texts of an enumeration, in the order of its values; one overload per enumeration.
std::span<const std::string_view> enum_names(std::type_identity<spec::StabilityLevel>);
std::span<const std::string_view> enum_names(std::type_identity<spec::WapiObject>);
std::span<const std::string_view> enum_names(std::type_identity<spec::HostTag>);
std::span<const std::string_view> enum_names(std::type_identity<spec::ParamType>);
std::span<const std::string_view> enum_names(std::type_identity<spec::InputProfile>);
std::span<const std::string_view> enum_names(std::type_identity<spec::Charset>);
std::span<const std::string_view> enum_names(std::type_identity<spec::SuiteNotifyKind>);
std::span<const std::string_view> enum_names(std::type_identity<spec::Assurance>);
std::span<const std::string_view> enum_names(std::type_identity<spec::TargetKey>);
std::span<const std::string_view> enum_names(std::type_identity<types::AgentKind>);

template <class E>
concept Enumeration = requires {
  enum_names(std::type_identity<E>{});
};

// The position of the variant that the value names.
Read<std::size_t> read_variant(json&& value, std::span<const std::string_view> names,
                               const PathLink& link, PathTracker& tracker);

template <Enumeration E>
struct Codec<E> {
  static Read<E> read(json&& value, const PathLink& link, PathTracker& tracker) {
    auto index = read_variant(std::move(value), enum_names(std::type_identity<E>{}), link, tracker);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<E>(*index);
  }
  static json write(E value) {
    return std::string(enum_names(std::type_identity<E>{})[static_cast<std::size_t>(value)]);
  }
};

// ---- Records ----

// One field of a record, type-erased over the record.
struct FieldDesc {
  std::string_view key;
  bool required = false;
  // Reads the value into the record; the failure's message on failure.
  std::optional<std::string> (*read)(void* record, json&& value, const PathLink& link,
                                     PathTracker& tracker) = nullptr;
  // The field's JSON form, or nothing for an absent optional.
  std::optional<json> (*value)(const void* record) = nullptr;
  // Whether the field holds its default; set only for fields left out at their default.
  bool (*is_default)(const void* record) = nullptr;
};

// A record's type name, its fields in declaration order and their keys.
struct RecordDesc {
  RecordDesc(std::string_view name, std::span<const FieldDesc> fields);
  std::string_view name;
  std::span<const FieldDesc> fields;
  std::vector<std::string_view> keys;
};

// The engine, shared by every record: the table form, the positional form and the writer.
std::optional<std::string> read_members(const RecordDesc& desc, void* record,
                                        json::object_t& members, const PathLink& link,
                                        PathTracker& tracker);
std::optional<std::string> read_positional(const RecordDesc& desc, void* record,
                                           json::array_t& elements, const PathLink& link,
                                           PathTracker& tracker);
json write_record(const RecordDesc& desc, const void* record);

}  // namespace ov::spec_codec::detail
