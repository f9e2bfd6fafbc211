// The read-only views of one agent: its record, a configuration, its pipeline, its live view,
// its logs (or an Elastic Agent's component states) and its status transitions.

#include <nlohmann/json.hpp>

#include "agent_subcommands.hpp"
#include "ov/commands/api.hpp"
#include "ov/commands/cmds/fleet/agent.hpp"
#include "ov/commands/conversions.hpp"
#include "ov/commands/output/fleet_printers.hpp"
#include "ov/commands/output/json_read.hpp"

namespace ov::fleet {

std::string_view config_which(const cli::AgentConfig& args) {
  if (args.served) return "served";
  if (args.applied) return "applied";
  return "desired";
}

std::string pipeline_path(std::string_view agent_path, const cli::AgentPipeline& args) {
  return api::with_query(std::string(agent_path) + "/pipeline",
                         {{"which", args.which},
                          {"measure", args.measure},
                          {"minutes", std::to_string(args.minutes)}});
}

Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent, const cli::AgentShow&) {
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, agent.path));
  TRY(output::print_agent_show(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentConfig& args) {
  const auto path =
      api::with_query(agent.path + "/config", {{"which", std::string(config_which(args))}});
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
  TRY(output::print_agent_config(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentPipeline& args) {
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, pipeline_path(agent.path, args)));
  TRY(output::print_agent_pipeline(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent, const cli::AgentLive&) {
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, agent.path + "/live"));
  TRY(output::print_agent_live(ctx, answer));
  // The view is printed whatever its state; only a finished one is a success.
  const std::string* state = output::text_member(answer, "state");
  return state && *state == "done" ? 0 : 3;
}

Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentLogs& args) {
  const std::string* kind = output::text_member(agent.record, "kind");
  if (kind && *kind == "elastic-agent") {
    // An Elastic Agent reports the states of its components and units instead of log lines.
    TRY_ASSIGN(const auto answer, api::get(*ctx.transport, agent.path + "/components"));
    TRY(output::print_agent_units(ctx, answer));
    return 0;
  }
  const auto path = api::with_query(agent.path + "/logs", {{"level", log_level(args.level)}});
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
  TRY(output::print_agent_logs(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentEvents&) {
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, agent.path + "/events"));
  TRY(output::print_agent_events(ctx, answer));
  return 0;
}

}  // namespace ov::fleet
