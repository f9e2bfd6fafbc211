#pragma once
// The agent kinds and the kinds of spec object, with their exact text forms.
// Other components key per-kind tables by the order of these enumerations.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ov/core/error.hpp"

namespace ov::types {

// The kinds of telemetry agent, in their fixed order.
enum class AgentKind : std::uint8_t {
  Telegraf,
  ElasticAgent,
  OrvelleAgent,
  Vector,
  Logstash,
  Alloy,
};

// The kinds of spec object (the `kind` of a spec file), in their fixed order.
enum class SpecKind : std::uint8_t {
  Layer,
  Route,
  Secret,
  Test,
  TestModule,
  Monitor,
  Suite,
  Usage,
  Workload,
  RolloutPolicy,
  ApprovalPolicy,
  Settings,
  Placement,
  Template,
  Targets,
  Pipeline,
  Attachment,
  Environment,
};

inline constexpr std::size_t agent_kind_count = 6;
inline constexpr std::size_t spec_kind_count = 18;

// Every agent kind, in order, for walking per-kind tables.
inline constexpr std::array<AgentKind, agent_kind_count> all_agent_kinds = {
    AgentKind::Telegraf, AgentKind::ElasticAgent, AgentKind::OrvelleAgent,
    AgentKind::Vector,   AgentKind::Logstash,     AgentKind::Alloy,
};

// Every object kind, in order.
inline constexpr std::array<SpecKind, spec_kind_count> all_spec_kinds = {
    SpecKind::Layer,      SpecKind::Route,         SpecKind::Secret,         SpecKind::Test,
    SpecKind::TestModule, SpecKind::Monitor,       SpecKind::Suite,          SpecKind::Usage,
    SpecKind::Workload,   SpecKind::RolloutPolicy, SpecKind::ApprovalPolicy, SpecKind::Settings,
    SpecKind::Placement,  SpecKind::Template,      SpecKind::Targets,        SpecKind::Pipeline,
    SpecKind::Attachment, SpecKind::Environment,
};

// The position of a kind in its enumeration, for indexing per-kind tables.
constexpr std::size_t index(AgentKind kind) { return static_cast<std::size_t>(kind); }
constexpr std::size_t index(SpecKind kind) { return static_cast<std::size_t>(kind); }

// The agent kind's text: "telegraf", "elastic-agent", "orvelle-agent", "vector", "logstash",
// "alloy".
std::string_view agent_kind_text(AgentKind kind);

// The agent kind whose text equals `text` exactly, else "unknown AgentKind {quoted}".
Result<AgentKind> parse_agent_kind(std::string_view text);

// The object kind's text, which is also its name ("Layer", "TestModule", ...).
std::string_view spec_kind_text(SpecKind kind);

// The object kind whose text equals `text` exactly, else "unknown SpecKind {quoted}".
Result<SpecKind> parse_spec_kind(std::string_view text);

}  // namespace ov::types
