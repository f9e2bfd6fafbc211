#pragma once
// The bodies of RolloutPolicy, ApprovalPolicy and Placement objects.

#include "ov/core/kinds.hpp"
#include "ov/spec/records/common.hpp"

namespace ov::spec {

// A time window in which a stage may run.
struct Window {
  std::vector<std::string> days;
  std::string from;
  std::string to;
  std::string time_zone;
  bool operator==(const Window&) const = default;
};

// One stage of a rollout.
struct Stage {
  std::string name;
  Selector selector;
  std::optional<std::string> bake_time;
  std::vector<Window> windows;
  bool approval = false;
  bool operator==(const Stage&) const = default;
};

// The guardrail ratios of a rollout.
struct Guardrails {
  std::optional<double> min_in_sync_ratio;
  std::optional<double> max_health_regression;
  std::optional<double> max_not_reporting;
  bool operator==(const Guardrails&) const = default;
};

// The agent kinds a rollout policy is for.
struct AppliesTo {
  std::vector<types::AgentKind> agent_kinds;
  bool operator==(const AppliesTo&) const = default;
};

// The body of a RolloutPolicy object.
struct RolloutPolicy {
  AppliesTo applies_to;
  std::vector<Stage> stages;
  Guardrails guardrails;
  bool operator==(const RolloutPolicy&) const = default;
};

// The body of an ApprovalPolicy object.
struct ApprovalPolicy {
  Selector any_host;
  bool require_external_ref = false;
  std::optional<std::string> external_ref_pattern;
  bool operator==(const ApprovalPolicy&) const = default;
};

// The body of a Placement object.
struct Placement {
  Selector among;
  std::uint32_t count = 0;
  std::optional<std::string> spread;
  Table<std::string> label;
  std::optional<std::string> grace;
  bool operator==(const Placement&) const = default;
};

}  // namespace ov::spec
