#pragma once
// The grammar of instance keys: the keys of a layer's or template's `instances` table, which
// name a plugin, component, pipeline section or settings block of the agent kind.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ov/core/kinds.hpp"

namespace ov::file {

// Nothing when `key` is an instance key of `agent`, else the message of its finding.
std::optional<std::string> check_instance_key(types::AgentKind agent, std::string_view key);

// The sections an instance key of `agent` begins with, in the order messages list them (none
// for orvelle-agent and alloy).
std::span<const std::string_view> instance_key_sections(types::AgentKind agent);

}  // namespace ov::file
