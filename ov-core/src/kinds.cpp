#include "ov/core/kinds.hpp"

#include "ov/core/quote.hpp"

namespace ov::types {

namespace {

constexpr std::array<std::string_view, agent_kind_count> agent_kind_texts = {
    "telegraf", "elastic-agent", "orvelle-agent", "vector", "logstash", "alloy",
};

constexpr std::array<std::string_view, spec_kind_count> spec_kind_texts = {
    "Layer",     "Route",    "Secret",   "Test",          "TestModule",     "Monitor",
    "Suite",     "Usage",    "Workload", "RolloutPolicy", "ApprovalPolicy", "Settings",
    "Placement", "Template", "Targets",  "Pipeline",      "Attachment",     "Environment",
};

}  // namespace

std::string_view agent_kind_text(AgentKind kind) { return agent_kind_texts[index(kind)]; }

Result<AgentKind> parse_agent_kind(std::string_view text) {
  for (AgentKind kind : all_agent_kinds)
    if (agent_kind_text(kind) == text) return kind;
  return fail_plain("unknown AgentKind " + ov::quoted(text));
}

std::string_view spec_kind_text(SpecKind kind) { return spec_kind_texts[index(kind)]; }

Result<SpecKind> parse_spec_kind(std::string_view text) {
  for (SpecKind kind : all_spec_kinds)
    if (spec_kind_text(kind) == text) return kind;
  return fail_plain("unknown SpecKind " + ov::quoted(text));
}

}  // namespace ov::types
