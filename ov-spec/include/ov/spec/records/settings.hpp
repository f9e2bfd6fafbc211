/*
 * Plain data records for the ten Settings sections, one struct per section, built from shared
 * pieces: Tap, AgentTelemetry and the two heartbeat records nest as optionals inside the
 * agent-kind sections. Each struct compares memberwise through a defaulted operator==, so an unset
 * optional differs from a set one even when the set value equals the field's default. The records
 * only hold values; reading and writing them is done by the codec's deserialize_*_settings entries
 * and to_value writers.
 */
#pragma once
// The ten sections of Settings objects and the records they share.

#include "ov/spec/records/common.hpp"

namespace ov::spec {

// The event tap of an agent kind.
struct Tap {
  // Off unless set, unlike AgentTelemetry::enabled, which defaults to true; the limits stay empty
  // when not given, which is distinct from a limit of zero.
  bool enabled = false;
  std::optional<std::uint32_t> max_seconds;
  std::optional<std::uint32_t> max_events;
  std::vector<std::string> redact;
  bool operator==(const Tap&) const = default;
};

// The telemetry setting of an agent kind; on unless said otherwise.
struct AgentTelemetry {
  bool enabled = true;
  std::optional<std::string> interval;
  // Empty when no selector was given, which compares unequal to a present but empty Selector.
  std::optional<Selector> selector;
  bool operator==(const AgentTelemetry&) const = default;
};

// The heartbeat of Telegraf, Vector and Alloy.
struct Heartbeat {
  std::optional<std::string> interval;
  std::optional<std::string> log_level;
  std::optional<std::uint32_t> log_limit;
  bool operator==(const Heartbeat&) const = default;
};

// Telegraf's status record.
struct HeartbeatStatus {
  std::optional<std::string> fail;
  std::optional<std::string> warn;
  bool operator==(const HeartbeatStatus&) const = default;
};

// The heartbeat of Logstash.
struct LogstashHeartbeat {
  // Logstash uses its own record with a CA file instead of the log level and limit of Heartbeat.
  std::optional<std::string> interval;
  std::optional<std::string> ca_file;
  bool operator==(const LogstashHeartbeat&) const = default;
};

// Settings "telegraf".
struct TelegrafSettings {
  std::optional<std::string> watch_interval;
  std::optional<Heartbeat> heartbeat;
  std::optional<HeartbeatStatus> status;
  std::optional<AgentTelemetry> telemetry;
  // The five agent-kind sections each carry projected_labels, but only telegraf and vector carry
  // telemetry, and only telegraf carries status and host_tag.
  std::vector<std::string> projected_labels;
  std::optional<HostTag> host_tag;
  std::optional<Tap> tap;
  bool operator==(const TelegrafSettings&) const = default;
};

// Settings "elastic-agent".
struct ElasticSettings {
  std::optional<std::string> poll_timeout;
  std::vector<std::string> projected_labels;
  std::optional<std::string> upgrade_source_uri;
  bool operator==(const ElasticSettings&) const = default;
};

// Settings "vector".
struct VectorSettings {
  std::optional<std::string> poll_interval;
  std::optional<Heartbeat> heartbeat;
  std::vector<std::string> projected_labels;
  std::optional<AgentTelemetry> telemetry;
  std::optional<Tap> tap;
  bool operator==(const VectorSettings&) const = default;
};

// Settings "logstash".
struct LogstashSettings {
  std::optional<std::string> poll_interval;
  std::optional<LogstashHeartbeat> heartbeat;
  std::vector<std::string> projected_labels;
  std::optional<Tap> tap;
  bool operator==(const LogstashSettings&) const = default;
};

// Settings "alloy".
struct AlloySettings {
  std::optional<std::string> poll_interval;
  std::optional<StabilityLevel> stability_level;
  // A plain bool rather than an optional, so a record that leaves it unset and one that sets it to
  // false compare equal.
  bool community_components = false;
  std::optional<Heartbeat> heartbeat;
  std::vector<std::string> projected_labels;
  std::optional<Tap> tap;
  bool operator==(const AlloySettings&) const = default;
};

// Settings "tests".
struct TestSettings {
  std::vector<std::string> metric_labels;
  // Each count stays empty when unset, so zero remains a value of its own.
  std::optional<std::uint32_t> failed_runs_kept;
  std::optional<std::uint32_t> passed_runs_kept;
  std::optional<std::uint32_t> suite_runs_kept;
  bool operator==(const TestSettings&) const = default;
};

// Settings "usage".
struct UsageSettings {
  std::vector<std::string> metric_labels;
  bool operator==(const UsageSettings&) const = default;
};

// Settings "retention": durations as written.
struct RetentionSettings {
  std::optional<std::string> status_events;
  std::optional<std::string> agent_logs;
  std::optional<std::string> secret_deliveries;
  std::optional<std::string> artifacts_unreferenced;
  std::optional<std::string> silent_agents;
  std::optional<std::string> diagnostics;
  bool operator==(const RetentionSettings&) const = default;
};

// Settings "assistant".
struct AssistantSettings {
  std::optional<std::string> default_model;
  std::optional<std::string> prompt_addendum;
  // Defaults to false, so it compares equal whether left unset or set to false.
  bool mcp = false;
  bool operator==(const AssistantSettings&) const = default;
};

// Settings "alerting": label and tag name lists.
struct AlertingSettings {
  std::vector<std::string> labels;
  std::vector<std::string> required_tags;
  std::vector<std::string> required_any_tags;
  std::vector<std::string> forbidden_tags;
  std::vector<std::string> forbidden_alert_labels;
  bool operator==(const AlertingSettings&) const = default;
};

}  // namespace ov::spec
