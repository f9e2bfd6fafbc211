#include "ov/commands/cmds/fleet/agents.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/output/fleet_printers.hpp"
#include "ov/commands/paging.hpp"

namespace ov::fleet {

namespace {

// The selector is parsed only as a check; the query carries the text as typed.
Result<void> check_selector(const std::optional<std::string>& selector) {
  if (selector) TRY(selector::parse_selector_arg(*selector));
  return {};
}

std::optional<std::string> kind_text(const std::optional<types::AgentKind>& kind) {
  if (!kind) return std::nullopt;
  return std::string(types::agent_kind_text(*kind));
}

}  // namespace

std::string agents_list_path(const cli::AgentFilter& filter,
                             const std::optional<std::string>& sort) {
  std::optional<std::string> kinds;
  for (const auto kind : filter.kind) {
    kinds = kinds ? *kinds + "," : std::string();
    *kinds += types::agent_kind_text(kind);
  }
  return api::with_query("/api/v1/agents", {{"selector", filter.selector},
                                            {"kind", kinds},
                                            {"health", filter.health},
                                            {"sync", filter.sync},
                                            {"sync_reason", filter.sync_reason},
                                            {"version", filter.version},
                                            {"sort", sort}});
}

std::string agents_summary_path(const cli::AgentsSummary& summary) {
  return api::with_query("/api/v1/agents/summary",
                         {{"group_by", fmt::format("{}", fmt::join(summary.by, ","))},
                          {"selector", summary.selector},
                          {"kind", kind_text(summary.kind)}});
}

std::string agents_pipelines_path(const cli::AgentsPipelines& pipelines) {
  return api::with_query("/api/v1/agents/pipelines",
                         {{"measure", pipelines.measure},
                          {"minutes", std::to_string(pipelines.minutes)},
                          {"kind", pipelines.kind},
                          {"selector", pipelines.selector},
                          {"limit", std::to_string(pipelines.limit)}});
}

Result<int> run_agents(CommandContext& ctx, const cli::AgentsArgs& args) {
  if (!args.command) {
    TRY(check_selector(args.filter.selector));
    TRY_ASSIGN(const auto all,
               api::list_all(*ctx.transport, agents_list_path(args.filter, args.sort)));
    TRY(output::print_agents_list(ctx, all));
    return 0;
  }
  if (const auto* summary = std::get_if<cli::AgentsSummary>(&*args.command)) {
    TRY(check_selector(summary->selector));
    TRY_ASSIGN(const auto answer, api::get(*ctx.transport, agents_summary_path(*summary)));
    TRY(output::print_agents_summary(ctx, answer, summary->by));
    return 0;
  }
  const auto& pipelines = std::get<cli::AgentsPipelines>(*args.command);
  TRY(check_selector(pipelines.selector));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, agents_pipelines_path(pipelines)));
  TRY(output::print_agents_pipelines(ctx, answer));
  return 0;
}

}  // namespace ov::fleet
