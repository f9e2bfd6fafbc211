#pragma once
// Finding the one agent of a host that a command is meant to act on, and its id. Every agent id
// a command names in a path or copies into a body comes from here, checked as the host's answer
// gave it: an agent without a usable id fails the command before it sends anything for it.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"
#include "ov/core/kinds.hpp"

namespace ov::cmds {

// A host as GET "/api/v1/hosts/{host}" answers it, and that request's text for the messages
// about its answer.
struct Host {
  nlohmann::json record;
  std::string request;
};

// An agent of a host: its element of the host's "agents", and its "id".
struct HostAgent {
  nlohmann::json record;
  std::string id;
};

// "/api/v1/agents/{id}" with an agent's id (checked as above) encoded as one path segment.
std::string agent_path(std::string_view id);

// Reads the host, named by one encoded path segment; an empty host is the usage error of
// `argument` (the argument as the command's help shows it) and nothing is sent.
Result<Host> get_host(CommandContext& context, std::string_view host,
                      std::string_view argument = "<HOST>");

// One element of the host's "agents" with its "id" as a non-empty text (api::answer_text); else
// the error "no id in the answer to GET /api/v1/hosts/{host}".
Result<HostAgent> host_agent(const Host& host, const nlohmann::json& agent);

// The element of the host's "agents" whose "kind" is the kind's text form, or the only agent
// when no kind is given, with its id checked by host_agent. Several agents without a kind is a
// usage error, and so is an empty host (named as `argument`).
Result<HostAgent> resolve_host_agent(CommandContext& context, std::string_view host,
                                     std::optional<types::AgentKind> kind,
                                     std::string_view argument = "<HOST>");

}  // namespace ov::cmds
