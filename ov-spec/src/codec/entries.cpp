// The entries of the record reads and the writers of whole records and tables.

#include "codec/record_codec.hpp"
#include "ov/spec/spec_codec.hpp"

namespace ov::spec_codec {

namespace {

using detail::Codec;
using detail::PathLink;
using detail::PathTracker;

// Each entry starts its own tracker at a root link, so the reported path belongs to this read
// alone. Every failing reader records its link before returning, and enclosing readers record
// theirs afterwards; because the tracker keeps only its first recording, the path that survives is
// the innermost failing one. For example, a bad `name` inside element 2 of `stages` yields that
// deep path and not the path of the enclosing record.
template <class T>
ReadResult<T> read_entry(nlohmann::json&& value) {
  PathTracker tracker;
  // A default link has kind root and no parent, so it ends the chain that every nested link points
  // back through.
  const PathLink root;
  auto read = Codec<T>::read(std::move(value), root, tracker);
  // take moves the recorded path out, or gives an empty path if nothing was recorded; an empty
  // path prints as "." and the error text is then the message alone.
  if (!read) return std::unexpected(SpecReadError{tracker.take(), std::move(read.error())});
  return std::move(*read);
}

}  // namespace

// Each entry takes the JSON by value and hands it on as an rvalue, so callers can move a document
// in and the codecs move nested values out instead of copying them.
ReadResult<spec::Attachment> deserialize_attachment(nlohmann::json value) {
  return read_entry<spec::Attachment>(std::move(value));
}
ReadResult<spec::TestModule> deserialize_test_module(nlohmann::json value) {
  return read_entry<spec::TestModule>(std::move(value));
}
ReadResult<spec::Environment> deserialize_environment(nlohmann::json value) {
  return read_entry<spec::Environment>(std::move(value));
}
ReadResult<spec::Test> deserialize_test(nlohmann::json value) {
  return read_entry<spec::Test>(std::move(value));
}
ReadResult<spec::Suite> deserialize_suite(nlohmann::json value) {
  return read_entry<spec::Suite>(std::move(value));
}
ReadResult<spec::Monitor> deserialize_monitor(nlohmann::json value) {
  return read_entry<spec::Monitor>(std::move(value));
}
ReadResult<spec::Usage> deserialize_usage(nlohmann::json value) {
  return read_entry<spec::Usage>(std::move(value));
}
ReadResult<spec::Secret> deserialize_secret(nlohmann::json value) {
  return read_entry<spec::Secret>(std::move(value));
}
ReadResult<spec::Workload> deserialize_workload(nlohmann::json value) {
  return read_entry<spec::Workload>(std::move(value));
}
ReadResult<spec::RolloutPolicy> deserialize_rollout_policy(nlohmann::json value) {
  return read_entry<spec::RolloutPolicy>(std::move(value));
}
ReadResult<spec::ApprovalPolicy> deserialize_approval_policy(nlohmann::json value) {
  return read_entry<spec::ApprovalPolicy>(std::move(value));
}
ReadResult<spec::Placement> deserialize_placement(nlohmann::json value) {
  return read_entry<spec::Placement>(std::move(value));
}
ReadResult<spec::Targets> deserialize_targets(nlohmann::json value) {
  return read_entry<spec::Targets>(std::move(value));
}
ReadResult<spec::Pipeline> deserialize_pipeline(nlohmann::json value) {
  return read_entry<spec::Pipeline>(std::move(value));
}
ReadResult<spec::TelegrafSettings> deserialize_telegraf_settings(nlohmann::json value) {
  return read_entry<spec::TelegrafSettings>(std::move(value));
}
ReadResult<spec::ElasticSettings> deserialize_elastic_settings(nlohmann::json value) {
  return read_entry<spec::ElasticSettings>(std::move(value));
}
ReadResult<spec::VectorSettings> deserialize_vector_settings(nlohmann::json value) {
  return read_entry<spec::VectorSettings>(std::move(value));
}
ReadResult<spec::LogstashSettings> deserialize_logstash_settings(nlohmann::json value) {
  return read_entry<spec::LogstashSettings>(std::move(value));
}
ReadResult<spec::AlloySettings> deserialize_alloy_settings(nlohmann::json value) {
  return read_entry<spec::AlloySettings>(std::move(value));
}
ReadResult<spec::TestSettings> deserialize_test_settings(nlohmann::json value) {
  return read_entry<spec::TestSettings>(std::move(value));
}
ReadResult<spec::UsageSettings> deserialize_usage_settings(nlohmann::json value) {
  return read_entry<spec::UsageSettings>(std::move(value));
}
ReadResult<spec::RetentionSettings> deserialize_retention_settings(nlohmann::json value) {
  return read_entry<spec::RetentionSettings>(std::move(value));
}
ReadResult<spec::AssistantSettings> deserialize_assistant_settings(nlohmann::json value) {
  return read_entry<spec::AssistantSettings>(std::move(value));
}
ReadResult<spec::AlertingSettings> deserialize_alerting_settings(nlohmann::json value) {
  return read_entry<spec::AlertingSettings>(std::move(value));
}
ReadResult<spec::Metadata> deserialize_metadata(nlohmann::json value) {
  return read_entry<spec::Metadata>(std::move(value));
}
ReadResult<spec::UseDefaults> deserialize_use_defaults(nlohmann::json value) {
  return read_entry<spec::UseDefaults>(std::move(value));
}
ReadResult<spec::ForEach> deserialize_for_each(nlohmann::json value) {
  return read_entry<spec::ForEach>(std::move(value));
}
// The list and table entries read no record at the top: the vector and table codecs read each
// element at its own index or key.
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

// For each record in the list, returns the keys of its descriptor; OV_RECORD keeps the descriptor
// in a function-local static, so the span stays valid after the call.
#define OV_DEFINE_KEY_LIST(R, ...)                                            \
  std::span<const std::string_view> key_list(std::type_identity<spec::R> r) { \
    return detail::describe(r).keys;                                          \
  }
OV_SPEC_RECORDS(OV_DEFINE_KEY_LIST)
#undef OV_DEFINE_KEY_LIST

nlohmann::json agent_kind_to_value(types::AgentKind kind) {
  // Writes the kind's text from enum_names as a JSON string.
  return Codec<types::AgentKind>::write(kind);
}

// The list writer reserves the array and appends each element's written form in the list's order.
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

// Each record gets a to_value overload and an alias named from the list's second argument; both go
// through the record codec's writer, so fields marked omitted are left out while they hold their
// default.
#define OV_DEFINE_TO_VALUE(R, name)                           \
  nlohmann::json to_value(const spec::R& record) {            \
    return spec_codec::detail::Codec<spec::R>::write(record); \
  }                                                           \
  nlohmann::json name##_to_value(const spec::R& record) { return to_value(record); }
OV_SPEC_RECORDS(OV_DEFINE_TO_VALUE)
#undef OV_DEFINE_TO_VALUE

nlohmann::json stability_level_to_value(spec::StabilityLevel value) {
  // These writers index the names array by the value without a bounds check, so only declared
  // values may be passed.
  return spec_codec::detail::Codec<spec::StabilityLevel>::write(value);
}
nlohmann::json host_tag_to_value(spec::HostTag value) {
  return spec_codec::detail::Codec<spec::HostTag>::write(value);
}
nlohmann::json param_type_to_value(spec::ParamType value) {
  return spec_codec::detail::Codec<spec::ParamType>::write(value);
}
nlohmann::json suite_notify_kind_to_value(spec::SuiteNotifyKind value) {
  return spec_codec::detail::Codec<spec::SuiteNotifyKind>::write(value);
}

}  // namespace ov::objects
