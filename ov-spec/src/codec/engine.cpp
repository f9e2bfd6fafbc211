/*
 * Decodes parsed JSON into typed values and encodes them back, reporting failures as message text
 * plus the path of the failing value. Readers take their json by rvalue and move strings and
 * members out of it. Each nested read gets a PathLink chained to its parent's; failures are
 * recorded into the shared PathTracker, which turns the chain into a root-first path and keeps
 * only the first one, so the innermost record wins. Leaf codecs cover strings, booleans, u16, u32,
 * doubles and raw json; variants accept a name or a single-key map; records read from a map or an
 * array and write to a map.
 */
#include "codec/engine.hpp"

#include <fmt/format.h>

#include <bitset>
#include <cmath>
#include <limits>

#include "ov/core/json_text.hpp"
#include "ov/core/quote.hpp"

namespace ov::spec_codec::detail {

// Once a path is held, every later call returns at once. The walk runs from the failing link to
// the root, so segments are collected in reverse and flipped at the end: root, key steps, index 2,
// key url gives the path steps, 2, url. Transparent and root links add no segment.
void PathTracker::record(const PathLink& link) {
  if (path_) return;
  ErrorPath path;
  for (const PathLink* at = &link; at != nullptr; at = at->parent) {
    switch (at->kind) {
      case PathLink::Kind::index:
        path.push_back({PathSegment::Kind::index, at->position, {}});
        break;
      case PathLink::Kind::key:
        path.push_back({PathSegment::Kind::key, 0, std::string(at->text)});
        break;
      case PathLink::Kind::variant:
        path.push_back({PathSegment::Kind::variant, 0, std::string(at->text)});
        break;
      case PathLink::Kind::non_text: path.push_back({PathSegment::Kind::unnamed, 0, {}}); break;
      case PathLink::Kind::transparent:
      case PathLink::Kind::root: break;
    }
  }
  path_.emplace(path.rbegin(), path.rend());
}

namespace {

// A float as messages show it: the shortest digits, positional for exponents -5 to 15, and
// otherwise scientific with a signed exponent (1e+16, 1e-6).
std::string message_float(double value) {
  std::string text = ov::json::format_double(value);
  const auto e = text.find('e');
  // Adds the plus sign to a non-negative exponent, so 1e16 becomes 1e+16 while 1e-6 stays as it
  // is.
  if (e != std::string::npos && text[e + 1] != '-') text.insert(e + 1, "+");
  return text;
}

}  // namespace

// Signed and unsigned numbers are both called integer, and binary or discarded values fall through
// to map.
std::string name_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", message_float(value.get<double>()));
    case json::value_t::string: return "string " + ov::quoted(value.get_ref<const std::string&>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    case json::value_t::binary:
    case json::value_t::discarded: break;
  }
  return "map";
}

std::string invalid_type(const json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", name_value(value), expected);
}

std::string invalid_value(const json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", name_value(value), expected);
}

// ---- Leaf codecs ----

Read<std::string> Codec<std::string>::read(json&& value, const PathLink& link,
                                           PathTracker& tracker) {
  if (!value.is_string()) return fail_at(tracker, link, invalid_type(value, "a string"));
  return std::move(value.get_ref<std::string&>());
}
json Codec<std::string>::write(const std::string& value) { return value; }

Read<bool> Codec<bool>::read(json&& value, const PathLink& link, PathTracker& tracker) {
  if (!value.is_boolean()) return fail_at(tracker, link, invalid_type(value, "a boolean"));
  return value.get<bool>();
}
json Codec<bool>::write(bool value) { return value; }

namespace {

// An unsigned integer of at most `max`, named by `expected` in the failures.
Read<std::uint64_t> read_unsigned(const json& value, std::uint64_t max, std::string_view expected,
                                  const PathLink& link, PathTracker& tracker) {
  // Both integer kinds pass if the value lies in 0..max, so for u16 the integers -1 and 70000 fail
  // as invalid values; a float such as 3.0 is neither kind and fails as an invalid type.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > max) return fail_at(tracker, link, invalid_value(value, expected));
    return n;
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n < 0 || static_cast<std::uint64_t>(n) > max)
      return fail_at(tracker, link, invalid_value(value, expected));
    return static_cast<std::uint64_t>(n);
  }
  return fail_at(tracker, link, invalid_type(value, expected));
}

}  // namespace

Read<std::uint16_t> Codec<std::uint16_t>::read(json&& value, const PathLink& link,
                                               PathTracker& tracker) {
  // The range check in read_unsigned makes the narrowing cast below lossless.
  auto n = read_unsigned(value, std::numeric_limits<std::uint16_t>::max(), "u16", link, tracker);
  if (!n) return std::unexpected(std::move(n.error()));
  return static_cast<std::uint16_t>(*n);
}
json Codec<std::uint16_t>::write(std::uint16_t value) { return static_cast<std::uint64_t>(value); }

Read<std::uint32_t> Codec<std::uint32_t>::read(json&& value, const PathLink& link,
                                               PathTracker& tracker) {
  auto n = read_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "u32", link, tracker);
  if (!n) return std::unexpected(std::move(n.error()));
  return static_cast<std::uint32_t>(*n);
}
json Codec<std::uint32_t>::write(std::uint32_t value) { return static_cast<std::uint64_t>(value); }

Read<double> Codec<double>::read(json&& value, const PathLink& link, PathTracker& tracker) {
  // Any number kind is accepted, so integers are widened to double here.
  if (!value.is_number()) return fail_at(tracker, link, invalid_type(value, "f64"));
  return value.get<double>();
}
json Codec<double>::write(double value) {
  // Non-finite values have no JSON number form and are written as null.
  if (!std::isfinite(value)) return nullptr;
  return value;
}

namespace {

// Non-finite floats become null; everything else stays as it is, numbers with their kinds.
void settle_floats(json& value) {
  // Recurses through arrays and objects alike, so NaN and infinities are replaced at any depth.
  if (value.is_number_float()) {
    if (!std::isfinite(value.get<double>())) value = nullptr;
  } else if (value.is_structured()) {
    for (auto& element : value) settle_floats(element);
  }
}

}  // namespace

Read<json> Codec<json>::read(json&& value, const PathLink&, PathTracker&) {
  json copy = std::move(value);
  settle_floats(copy);
  return copy;
}
json Codec<json>::write(const json& value) {
  json copy = value;
  settle_floats(copy);
  return copy;
}

// ---- Enumerations ----

Read<std::size_t> read_variant(json&& value, std::span<const std::string_view> names,
                               const PathLink& link, PathTracker& tracker) {
  auto match = [&](const std::string& text) -> Read<std::size_t> {
    auto index = identify_variant(names, text);
    if (!index) return fail_at(tracker, link, std::move(index.error()));
    return *index;
  };
  // A variant may be written as its bare name or as a map with one key holding null, so "dark" and
  // {"dark": null} both match.
  if (value.is_string()) return match(value.get_ref<const std::string&>());
  if (value.is_object()) {
    auto& members = value.get_ref<json::object_t&>();
    if (members.size() != 1)
      return fail_at(tracker, link, invalid_value(value, "map with a single key"));
    auto& [name, content] = *members.begin();
    auto index = match(name);
    if (!index) return index;
    // Recording the variant's own link first means the tracker's first-path rule keeps this path
    // over any later one for link.
    if (!content.is_null()) {
      const PathLink at = link.variant(name);
      tracker.record(at);
      return fail_at(tracker, link, invalid_type(content, "unit"));
    }
    return index;
  }
  return fail_at(tracker, link, invalid_type(value, "string or map"));
}

// ---- Records ----

RecordDesc::RecordDesc(std::string_view name, std::span<const FieldDesc> fields)
    : name(name), fields(fields) {
  // keys mirrors fields index for index, so an index from match_record_key selects the matching
  // field.
  keys.reserve(fields.size());
  for (const auto& field : fields) keys.push_back(field.key);
}

std::optional<std::string> read_members(const RecordDesc& desc, void* record,
                                        json::object_t& members, const PathLink& link,
                                        PathTracker& tracker) {
  // seen has 32 bits, so a record read this way may have at most 32 fields; members are visited in
  // the object's key order, not field order.
  std::bitset<32> seen;
  for (auto& [key, value] : members) {
    const PathLink at = link.key(key);
    auto index = match_record_key(desc.keys, key);
    // An unknown key or a field that fails to read records the key's path before returning, so the
    // failure points at that member.
    if (!index) {
      tracker.record(at);
      return std::move(index.error());
    }
    if (auto failure = desc.fields[*index].read(record, std::move(value), at, tracker)) {
      tracker.record(at);
      return failure;
    }
    seen.set(*index);
  }
  // Required fields are checked only after every member has been read, and this failure records no
  // path of its own.
  for (std::size_t i = 0; i < desc.fields.size(); ++i) {
    if (desc.fields[i].required && !seen.test(i))
      return fmt::format("missing field `{}`", desc.fields[i].key);
  }
  return std::nullopt;
}

std::optional<std::string> read_positional(const RecordDesc& desc, void* record,
                                           json::array_t& elements, const PathLink& link,
                                           PathTracker& tracker) {
  const std::size_t count = desc.fields.size();
  // Array elements fill fields in declaration order, and optional trailing fields may be left out:
  // with three fields, the first two required, a one-element array fails with invalid length 1,
  // expected struct Name with 3 elements.
  for (std::size_t i = 0; i < count; ++i) {
    if (i < elements.size()) {
      const PathLink at = link.index(i);
      if (auto failure = desc.fields[i].read(record, std::move(elements[i]), at, tracker)) {
        tracker.record(at);
        return failure;
      }
    } else if (desc.fields[i].required) {
      return fmt::format("invalid length {}, expected struct {} with {} element{}", i, desc.name,
                         count, count == 1 ? "" : "s");
    }
  }
  // Surplus elements are reported only after every field has read successfully.
  if (elements.size() > count)
    return fmt::format("invalid length {}, expected fewer elements in array", elements.size());
  return std::nullopt;
}

json write_record(const RecordDesc& desc, const void* record) {
  json object = json::object();
  for (const auto& field : desc.fields) {
    // A field whose is_default test holds is left out, as is one whose value returns nothing, so
    // the result may be an empty object.
    if (field.is_default != nullptr && field.is_default(record)) continue;
    if (auto value = field.value(record)) object[std::string(field.key)] = std::move(*value);
  }
  return object;
}

}  // namespace ov::spec_codec::detail
