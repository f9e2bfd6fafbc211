/*
 * Fetches a host record and picks one of its agents. resolve_host_agent loads the host through
 * get_host, keeps the entries of its "agents" array whose text "kind" equals the requested kind
 * (or all of them when none is given), and succeeds only when exactly one remains. host_agent then
 * requires that agent to carry an "id", naming the host request in any error.
 */
#include "ov/commands/host_agent.hpp"

#include <fmt/format.h>

#include <vector>

#include "ov/commands/api.hpp"
#include "ov/commands/output/json_read.hpp"

namespace ov::cmds {

std::string agent_path(std::string_view id) {
  return "/api/v1/agents/" + api::encode_component(id);
}

Result<Host> get_host(CommandContext& context, std::string_view host, std::string_view argument) {
  TRY_ASSIGN(const auto segment, api::path_segment(host, argument));
  const std::string path = "/api/v1/hosts/" + segment;
  TRY_ASSIGN(auto record, api::get(*context.transport, path));
  // The request text, e.g. "GET /api/v1/hosts/web1", is kept so host_agent can name it when the
  // agent lacks an id.
  return Host{std::move(record), "GET " + path};
}

Result<HostAgent> host_agent(const Host& host, const nlohmann::json& agent) {
  TRY_ASSIGN(auto id, api::answer_text(agent, "id", host.request));
  return HostAgent{agent, std::move(id)};
}

Result<HostAgent> resolve_host_agent(CommandContext& context, std::string_view host,
                                     std::optional<types::AgentKind> kind_given,
                                     std::string_view argument) {
  std::optional<std::string_view> kind;
  if (kind_given) kind = types::agent_kind_text(*kind_given);
  TRY_ASSIGN(const auto found, get_host(context, host, argument));
  std::vector<const nlohmann::json*> matches;
  if (const auto& agents = output::member(found.record, "agents"); agents.is_array()) {
    for (const auto& agent : agents) {
      const std::string* k = output::text_member(agent, "kind");
      // Without a kind every agent matches; with one, an agent with no text "kind" never matches.
      if (!kind || (k && *k == *kind)) matches.push_back(&agent);
    }
  }
  if (matches.size() == 1) return host_agent(found, *matches.front());
  if (matches.empty()) {
    if (kind) return fail_plain(fmt::format("host {} has no {} agent", host, *kind));
    return fail_plain(fmt::format("host {} has no agents", host));
  }
  // Several agents of a given kind is a plain error, since --kind cannot narrow further; several
  // agents without a kind is a usage error asking for it.
  if (kind) return fail_plain(fmt::format("host {} has several {} agents", host, *kind));
  return fail_usage(fmt::format("host {} has several agents; give --kind", host));
}

}  // namespace ov::cmds
