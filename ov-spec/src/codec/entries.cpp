// The entries of the record reads and the writers of whole records and tables.

#include "codec/record_codec.hpp"
#include "ov/spec/spec_codec.hpp"

namespace ov::spec_codec {

namespace {

using detail::Codec;
using detail::PathLink;
using detail::PathTracker;

template <class T>
ReadResult<T> read_entry(nlohmann::json&& value) {
  PathTracker tracker;
  const PathLink root;
  auto read = Codec<T>::read(std::move(value), root, tracker);
  if (!read) return std::unexpected(SpecReadError{tracker.take(), std::move(read.error())});
  return std::move(*read);
}

}  // namespace

ReadResult<spec::Workload> deserialize_workload(nlohmann::json value) {
  return read_entry<spec::Workload>(std::move(value));
}
ReadResult<spec::UseDefaults> deserialize_use_defaults(nlohmann::json value) {
  return read_entry<spec::UseDefaults>(std::move(value));
}
ReadResult<spec::ForEach> deserialize_for_each(nlohmann::json value) {
  return read_entry<spec::ForEach>(std::move(value));
}
ReadResult<std::vector<std::string>> deserialize_string_list(nlohmann::json value) {
  return read_entry<std::vector<std::string>>(std::move(value));
}
ReadResult<spec::Table<std::string>> deserialize_tags_from_labels(nlohmann::json value) {
  return read_entry<spec::Table<std::string>>(std::move(value));
}
ReadResult<spec::Table<spec::Use>> deserialize_uses(nlohmann::json value) {
  return read_entry<spec::Table<spec::Use>>(std::move(value));
}
ReadResult<spec::Table<spec::Alert>> deserialize_alerts(nlohmann::json value) {
  return read_entry<spec::Table<spec::Alert>>(std::move(value));
}
ReadResult<spec::Table<spec::Param>> deserialize_params(nlohmann::json value) {
  return read_entry<spec::Table<spec::Param>>(std::move(value));
}

nlohmann::json string_list_to_json(const std::vector<std::string>& list) {
  return Codec<std::vector<std::string>>::write(list);
}
nlohmann::json string_map_to_json(const spec::Table<std::string>& table) {
  return Codec<spec::Table<std::string>>::write(table);
}
nlohmann::json use_map_to_json(const spec::Table<spec::Use>& table) {
  return Codec<spec::Table<spec::Use>>::write(table);
}
nlohmann::json alert_map_to_json(const spec::Table<spec::Alert>& table) {
  return Codec<spec::Table<spec::Alert>>::write(table);
}
nlohmann::json param_map_to_json(const spec::Table<spec::Param>& table) {
  return Codec<spec::Table<spec::Param>>::write(table);
}

}  // namespace ov::spec_codec

namespace ov::objects {

#define OV_DEFINE_TO_VALUE(R)                                 \
  nlohmann::json to_value(const spec::R& record) {            \
    return spec_codec::detail::Codec<spec::R>::write(record); \
  }
OV_SPEC_RECORDS(OV_DEFINE_TO_VALUE)
#undef OV_DEFINE_TO_VALUE

}  // namespace ov::objects
