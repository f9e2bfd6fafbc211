#pragma once
// Finding the one agent of a host that a command is meant to act on.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"
#include "ov/core/kinds.hpp"

namespace ov::cmds {

// The element of the host's "agents" whose "kind" is the kind's text form, or the only agent
// when no kind is given. Several agents without a kind is a usage error, and so is an empty host
// (named as `argument`, the way the command's help shows it).
Result<nlohmann::json> resolve_host_agent(CommandContext& context, std::string_view host,
                                          std::optional<types::AgentKind> kind,
                                          std::string_view argument = "<HOST>");

}  // namespace ov::cmds
