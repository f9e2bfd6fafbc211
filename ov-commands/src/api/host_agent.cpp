#include "ov/commands/host_agent.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"

namespace ov::cmds {

Result<nlohmann::json> resolve_host_agent(CommandContext& context, std::string_view host,
                                          std::optional<types::AgentKind> kind_given,
                                          std::string_view argument) {
  std::optional<std::string_view> kind;
  if (kind_given) kind = types::agent_kind_text(*kind_given);
  TRY_ASSIGN(const auto segment, api::path_segment(host, argument));
  auto record = api::get(*context.transport, "/api/v1/hosts/" + segment);
  if (!record) return fail(std::move(record.error()));
  std::vector<nlohmann::json> matches;
  if (record->is_object()) {
    const auto agents = record->find("agents");
    if (agents != record->end() && agents->is_array()) {
      for (const auto& agent : *agents) {
        if (kind) {
          const auto k = agent.is_object() ? agent.find("kind") : agent.end();
          if (!agent.is_object() || k == agent.end() || !k->is_string() ||
              k->get_ref<const std::string&>() != *kind) {
            continue;
          }
        }
        matches.push_back(agent);
      }
    }
  }
  if (matches.size() == 1) return std::move(matches.front());
  if (matches.empty()) {
    if (kind) return fail_plain(fmt::format("host {} has no {} agent", host, *kind));
    return fail_plain(fmt::format("host {} has no agents", host));
  }
  if (kind) return fail_plain(fmt::format("host {} has several {} agents", host, *kind));
  return fail_usage(fmt::format("host {} has several agents; give --kind", host));
}

}  // namespace ov::cmds
