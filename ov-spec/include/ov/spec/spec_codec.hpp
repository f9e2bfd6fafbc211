#pragma once
// The entries that read spec records out of the JSON value of a spec file, and the writers that
// turn records back into JSON values. Each entry takes the value over (pass a copy to keep it)
// and gives the record or the first failure with its path.

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ov/spec/read_error.hpp"
#include "ov/spec/records.hpp"

namespace ov::spec_codec {

template <class T>
using ReadResult = std::expected<T, SpecReadError>;

// Kind bodies.
ReadResult<spec::Attachment> deserialize_attachment(nlohmann::json value);
ReadResult<spec::TestModule> deserialize_test_module(nlohmann::json value);
ReadResult<spec::Environment> deserialize_environment(nlohmann::json value);
ReadResult<spec::Test> deserialize_test(nlohmann::json value);
ReadResult<spec::Suite> deserialize_suite(nlohmann::json value);
ReadResult<spec::Monitor> deserialize_monitor(nlohmann::json value);
ReadResult<spec::Usage> deserialize_usage(nlohmann::json value);
ReadResult<spec::Secret> deserialize_secret(nlohmann::json value);
ReadResult<spec::Workload> deserialize_workload(nlohmann::json value);
ReadResult<spec::RolloutPolicy> deserialize_rollout_policy(nlohmann::json value);
ReadResult<spec::ApprovalPolicy> deserialize_approval_policy(nlohmann::json value);
ReadResult<spec::Placement> deserialize_placement(nlohmann::json value);
ReadResult<spec::Targets> deserialize_targets(nlohmann::json value);
ReadResult<spec::Pipeline> deserialize_pipeline(nlohmann::json value);

// Settings sections, by the Settings object's name.
ReadResult<spec::TelegrafSettings> deserialize_telegraf_settings(nlohmann::json value);
ReadResult<spec::ElasticSettings> deserialize_elastic_settings(nlohmann::json value);
ReadResult<spec::VectorSettings> deserialize_vector_settings(nlohmann::json value);
ReadResult<spec::LogstashSettings> deserialize_logstash_settings(nlohmann::json value);
ReadResult<spec::AlloySettings> deserialize_alloy_settings(nlohmann::json value);
ReadResult<spec::TestSettings> deserialize_test_settings(nlohmann::json value);
ReadResult<spec::UsageSettings> deserialize_usage_settings(nlohmann::json value);
ReadResult<spec::RetentionSettings> deserialize_retention_settings(nlohmann::json value);
ReadResult<spec::AssistantSettings> deserialize_assistant_settings(nlohmann::json value);
ReadResult<spec::AlertingSettings> deserialize_alerting_settings(nlohmann::json value);

// The `metadata` table of every object.
ReadResult<spec::Metadata> deserialize_metadata(nlohmann::json value);

// Parts of layers and templates.
ReadResult<spec::UseDefaults> deserialize_use_defaults(nlohmann::json value);
ReadResult<spec::ForEach> deserialize_for_each(nlohmann::json value);
// A list of texts (a layer's `routes`, the `teams` of a `usableBy`).
ReadResult<std::vector<std::string>> deserialize_string_list(nlohmann::json value);
// A table of texts (a layer's `tagsFromLabels`).
ReadResult<spec::Table<std::string>> deserialize_tags_from_labels(nlohmann::json value);
ReadResult<spec::Table<spec::Use>> deserialize_uses(nlohmann::json value);
ReadResult<spec::Table<spec::Alert>> deserialize_alerts(nlohmann::json value);
ReadResult<spec::Table<spec::Param>> deserialize_params(nlohmann::json value);

// The keys of each record in declaration order: its accepted keys, the order of its positional
// form and the list of its undeclared-key message.
#define OV_DECLARE_KEY_LIST(R, ...) \
  std::span<const std::string_view> key_list(std::type_identity<spec::R>);
OV_SPEC_RECORDS(OV_DECLARE_KEY_LIST)
#undef OV_DECLARE_KEY_LIST

// An agent kind as a JSON string holding its text form.
nlohmann::json agent_kind_to_value(types::AgentKind kind);

// The JSON forms of the lists and tables that the object model writes itself.
nlohmann::json string_list_to_json(const std::vector<std::string>& list);
nlohmann::json string_map_to_json(const spec::Table<std::string>& table);
nlohmann::json use_map_to_json(const spec::Table<spec::Use>& table);
nlohmann::json alert_map_to_json(const spec::Table<spec::Alert>& table);
nlohmann::json param_map_to_json(const spec::Table<spec::Param>& table);

}  // namespace ov::spec_codec

namespace ov::objects {

// The JSON object of a record: keys in byte order, absent optional fields and the fields that
// hold their default (where the record leaves them out) not written. Each record's writer goes
// by two names: the overload for generic callers and the record's own name.
#define OV_DECLARE_TO_VALUE(R, name)              \
  nlohmann::json to_value(const spec::R& record); \
  nlohmann::json name##_to_value(const spec::R& record);
OV_SPEC_RECORDS(OV_DECLARE_TO_VALUE)
#undef OV_DECLARE_TO_VALUE

// The JSON strings of the enumerations that the object model writes by name.
nlohmann::json stability_level_to_value(spec::StabilityLevel value);
nlohmann::json host_tag_to_value(spec::HostTag value);
nlohmann::json param_type_to_value(spec::ParamType value);
nlohmann::json suite_notify_kind_to_value(spec::SuiteNotifyKind value);

}  // namespace ov::objects
