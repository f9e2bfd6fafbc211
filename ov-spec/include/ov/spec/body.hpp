#pragma once
// The body of a spec object, one form per kind, and the reader of a `spec` table into it: Layer,
// Route and Template read by hand against closed key lists, Settings by the section its name
// chooses, every other kind by its record reader.

#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ov/core/kinds.hpp"
#include "ov/spec/instances.hpp"
#include "ov/spec/records.hpp"
#include "ov/spec/semver.hpp"

namespace ov::spec {

// A layer's agent-version requirement: as written, and parsed.
struct AgentVersions {
  std::string text;
  semver::VersionReq requirement;
  bool operator==(const AgentVersions&) const = default;
};

// The body of a Layer.
struct LayerSpec {
  std::int64_t precedence = 0;
  types::AgentKind agent_kind = types::AgentKind::Telegraf;
  std::optional<AgentVersions> agent_versions;
  std::vector<std::string> routes;
  Selector selector;
  Table<std::string> tags;
  Table<std::string> tags_from_labels;
  std::optional<std::string> upgrade_to;  // a semantic version, as written
  UseDefaults use_defaults;
  Table<Use> uses;
  Table<LayerInstance> instances;
  bool operator==(const LayerSpec&) const = default;
};

// The body of a Route.
struct RouteSpec {
  types::AgentKind agent_kind = types::AgentKind::Telegraf;
  UsableBy usable_by;
  FreeValue output;  // a table, not looked into here
  bool operator==(const RouteSpec&) const = default;
};

// The body of a Template.
struct TemplateSpec {
  types::AgentKind agent_kind = types::AgentKind::Telegraf;
  UsableBy usable_by;
  std::optional<std::string> use_tag;
  Table<Param> params;
  Table<TemplateInstance> instances;
  Table<Alert> alerts;
  bool operator==(const TemplateSpec&) const = default;
};

// The body of a Settings object: the one section its name chooses, in the order of the names
// telegraf, elastic-agent, vector, logstash, alloy, tests, usage, retention, assistant, alerting.
struct SettingsSpec {
  std::variant<TelegrafSettings, ElasticSettings, VectorSettings, LogstashSettings, AlloySettings,
               TestSettings, UsageSettings, RetentionSettings, AssistantSettings, AlertingSettings>
      section;
  bool operator==(const SettingsSpec&) const = default;
};

// The body of any kind; the alternative's index is the kind's index (`types::index`).
using SpecBody =
    std::variant<LayerSpec, RouteSpec, Secret, Test, TestModule, Monitor, Suite, Usage, Workload,
                 RolloutPolicy, ApprovalPolicy, SettingsSpec, Placement, TemplateSpec, Targets,
                 Pipeline, Attachment, Environment>;

// The ten Settings names, in their order.
inline constexpr std::string_view settings_names[] = {
    "telegraf", "elastic-agent", "vector",    "logstash",  "alloy",
    "tests",    "usage",         "retention", "assistant", "alerting"};

}  // namespace ov::spec

namespace ov::objects {

template <class T>
using ReadResult = std::expected<T, std::string>;

// The body of `kind` from the value of `spec` (taken over); `name` (the metadata name) chooses
// a Settings section. The first failure's message, without the "spec: " prefix.
ReadResult<spec::SpecBody> read_spec_body(types::SpecKind kind, std::string_view name,
                                          nlohmann::json spec);

// The agent kind of `agentKind`: "missing agentKind", the parser's message, or the refusal of
// orvelle-agent.
ReadResult<types::AgentKind> read_agent_kind(const nlohmann::json& spec);

// A requirement text, or "agentVersions {text quoted}: {reason}".
ReadResult<spec::AgentVersions> parse_agent_versions(std::string_view text);

// The teams of `usableBy` (none when absent); its key check's message comes unchanged.
ReadResult<spec::UsableBy> read_usable_by(const nlohmann::json& spec);

// The list of `routes` (empty when absent), or "routes: {}".
ReadResult<std::vector<std::string>> read_routes(const nlohmann::json& spec);

// Readers of one value by a record reader; a failure reads "{path}: {reason}", or the reason
// alone at the value itself.
ReadResult<std::vector<std::string>> read_string_list(nlohmann::json value);
ReadResult<spec::Table<std::string>> read_tags_from_labels(nlohmann::json value);
ReadResult<spec::Table<spec::Use>> read_uses(nlohmann::json value);
ReadResult<spec::UseDefaults> read_use_defaults(nlohmann::json value);
ReadResult<spec::Table<spec::Param>> read_params(nlohmann::json value);
ReadResult<spec::Table<spec::Alert>> read_alerts(nlohmann::json value);
ReadResult<spec::TelegrafSettings> read_telegraf_settings(nlohmann::json value);
ReadResult<spec::ElasticSettings> read_elastic_settings(nlohmann::json value);
ReadResult<spec::VectorSettings> read_vector_settings(nlohmann::json value);
ReadResult<spec::LogstashSettings> read_logstash_settings(nlohmann::json value);
ReadResult<spec::AlloySettings> read_alloy_settings(nlohmann::json value);
ReadResult<spec::TestSettings> read_test_settings(nlohmann::json value);
ReadResult<spec::UsageSettings> read_usage_settings(nlohmann::json value);
ReadResult<spec::RetentionSettings> read_retention_settings(nlohmann::json value);
ReadResult<spec::AssistantSettings> read_assistant_settings(nlohmann::json value);
ReadResult<spec::AlertingSettings> read_alerting_settings(nlohmann::json value);

}  // namespace ov::objects
