#pragma once
// `agents`: the tenant's agents listed and filtered, counted by group (`agents summary`), or
// ranked by a pipeline measure (`agents pipelines`).

#include <string>

#include "ov/commands/cmds/fleet/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::fleet {

// The request paths of the three forms, with their query pairs in the fixed order.
std::string agents_list_path(const cli::AgentFilter& filter,
                             const std::optional<std::string>& sort);
std::string agents_summary_path(const cli::AgentsSummary& summary);
std::string agents_pipelines_path(const cli::AgentsPipelines& pipelines);

// Runs `agents` in the form its arguments choose; 0 on success.
Result<int> run_agents(CommandContext& ctx, const cli::AgentsArgs& args);

}  // namespace ov::fleet
