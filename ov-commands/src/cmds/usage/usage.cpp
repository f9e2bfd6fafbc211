/*
 * Runs the `usage` subcommands through the agents API. `list` fetches every agent of kind
 * orvelle-agent, prints it, and exits 3 when any agent's runner.usage error is not null. `show`
 * fetches one host's agent and then its configuration. It prints a view of the host name, the
 * runner's usage health and the "usage" part of the configuration. run_family picks the handler
 * from the variant's type.
 */
#include "ov/commands/cmds/usage/usage.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "ov/commands/api.hpp"
#include "ov/commands/host_agent.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/test_printers.hpp"
#include "ov/core/json_read.hpp"

namespace ov::usage {

namespace {

using nlohmann::json;
using output::member;

Result<int> run_subcommand(CommandContext& ctx, const cli::UsageList&) {
  const std::string path = api::with_query("/api/v1/agents", {{"kind", "orvelle-agent"}});
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
  const json hosts = collect_items(answer);
  TRY(output::print_usage_list(ctx, hosts));
  return list_exit_code(hosts);
}

Result<int> run_subcommand(CommandContext& ctx, const cli::UsageShow& args) {
  // HOST is checked as one path segment before it goes into the URL.
  TRY_ASSIGN(const auto host, api::path_segment(args.host, "<HOST>"));
  const std::string agent_at = "/api/v1/agents/" + host;
  TRY_ASSIGN(const auto agent, api::get(*ctx.transport, agent_at));
  // The configuration is fetched by the id in the agent answer, not by the HOST text as typed.
  TRY_ASSIGN(const auto id, api::answer_text(agent, "id", "GET " + agent_at));
  TRY_ASSIGN(const auto config, api::get(*ctx.transport, cmds::agent_path(id) + "/config"));
  json view = json::object();
  view["host"] = member(agent, "host_name");
  view["health"] = member(member(agent, "runner"), "usage");
  view["collects"] = usage_configuration(config);
  TRY(output::print_usage_show(ctx, view));
  return 0;
}

}  // namespace

// Gives null when the answer has no text "content" or that content does not parse as JSON;
// otherwise gives its "usage" member.
json usage_configuration(const json& config_answer) {
  const std::string* content = output::text_member(config_answer, "content");
  if (!content) return nullptr;
  const auto document = ov::json::value_from_str(*content);
  if (!document) return nullptr;
  return member(*document, "usage");
}

int list_exit_code(const json& hosts) {
  // An answer that is not an array counts as no failures and gives 0.
  if (!hosts.is_array()) return 0;
  for (const auto& agent : hosts)
    if (!member(member(member(agent, "runner"), "usage"), "error").is_null()) return 3;
  return 0;
}

Result<int> run_family(CommandContext& ctx, const cli::UsageCommand& command) {
  return std::visit([&](const auto& args) { return run_subcommand(ctx, args); }, command);
}

}  // namespace ov::usage
