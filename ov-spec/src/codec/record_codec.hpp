#pragma once
// Records as field types: the descriptor of each record, the codec that reads and writes a
// record through its descriptor, and the helpers that build field descriptors.

#include "codec/engine.hpp"
#include "ov/spec/records.hpp"

namespace ov::spec_codec::detail {

// The descriptor of every record; each group of records defines its own.
#define OV_DECLARE_DESCRIBE(R, ...) const RecordDesc& describe(std::type_identity<spec::R>);
OV_SPEC_RECORDS(OV_DECLARE_DESCRIBE)
#undef OV_DECLARE_DESCRIBE

template <class R>
concept Record = requires {
  describe(std::type_identity<R>{});
};

// Reads a record from an object (its members), an array (its positional form), or fails.
template <Record R>
struct Codec<R> {
  static Read<R> read(json&& value, const PathLink& link, PathTracker& tracker) {
    const RecordDesc& desc = describe(std::type_identity<R>{});
    R record{};
    std::optional<std::string> failure;
    if (value.is_object()) {
      failure = read_members(desc, &record, value.get_ref<json::object_t&>(), link, tracker);
    } else if (value.is_array()) {
      failure = read_positional(desc, &record, value.get_ref<json::array_t&>(), link, tracker);
    } else {
      failure = invalid_type(value, "struct " + std::string(desc.name));
    }
    if (failure) return fail_at(tracker, link, std::move(*failure));
    return record;
  }
  static json write(const R& record) {
    return write_record(describe(std::type_identity<R>{}), &record);
  }
};

template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using record = R;
  using type = T;
};

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// The JSON form of a field's value, or nothing for an absent optional.
template <auto M>
std::optional<json> field_value(const void* record) {
  using R = typename MemberOf<decltype(M)>::record;
  using T = typename MemberOf<decltype(M)>::type;
  const T& value = static_cast<const R*>(record)->*M;
  if constexpr (is_optional<T>) {
    if (!value) return std::nullopt;
    return Codec<typename T::value_type>::write(*value);
  } else {
    return Codec<T>::write(value);
  }
}

enum class Presence { required, kept, omitted_at_default };

template <auto M>
FieldDesc make_field(std::string_view key, Presence presence) {
  using R = typename MemberOf<decltype(M)>::record;
  using T = typename MemberOf<decltype(M)>::type;
  FieldDesc field;
  field.key = key;
  field.required = presence == Presence::required;
  field.read = [](void* record, json&& value, const PathLink& link,
                  PathTracker& tracker) -> std::optional<std::string> {
    auto read = Codec<T>::read(std::move(value), link, tracker);
    if (!read) return std::move(read.error());
    static_cast<R*>(record)->*M = std::move(*read);
    return std::nullopt;
  };
  field.value = &field_value<M>;
  if (presence == Presence::omitted_at_default) {
    field.is_default = [](const void* record) {
      static const R defaults{};
      return static_cast<const R*>(record)->*M == defaults.*M;
    };
  }
  return field;
}

// A field that must be given; always written.
template <auto M>
FieldDesc required(std::string_view key) {
  return make_field<M>(key, Presence::required);
}
// A field that takes its default when absent and is always written.
template <auto M>
FieldDesc kept(std::string_view key) {
  return make_field<M>(key, Presence::kept);
}
// A field that takes its default when absent and is left out when it holds it.
template <auto M>
FieldDesc omitted(std::string_view key) {
  return make_field<M>(key, Presence::omitted_at_default);
}

}  // namespace ov::spec_codec::detail

// Defines the descriptor of record R from its fields in declaration order; the fields name
// their members through `Self`.
#define OV_RECORD(R, ...)                                   \
  const RecordDesc& describe(std::type_identity<spec::R>) { \
    using Self = spec::R;                                   \
    static const FieldDesc fields[] = {__VA_ARGS__};        \
    static const RecordDesc desc{#R, fields};               \
    return desc;                                            \
  }
