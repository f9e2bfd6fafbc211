/*
 * Runs a parsed `agent` command by visiting its variant. The enroll and diagnostics alternatives
 * go to their own runners. Every other alternative first resolves its HOST and --kind to one agent
 * record and path, then goes to the run_subcommand overload for its exact type.
 */
#include "ov/commands/cmds/fleet/agent.hpp"

#include <nlohmann/json.hpp>
#include <type_traits>

#include "agent_subcommands.hpp"
#include "ov/commands/api.hpp"
#include "ov/commands/cmds/fleet/enroll.hpp"
#include "ov/commands/host_agent.hpp"

namespace ov::fleet {

Result<ResolvedAgent> resolve_agent(CommandContext& ctx, std::string_view host,
                                    std::optional<types::AgentKind> kind) {
  TRY_ASSIGN(auto agent, cmds::resolve_host_agent(ctx, host, kind));
  // Keeps the record as listed and builds the path from the resolved id; each subcommand appends
  // its endpoint to this path.
  return ResolvedAgent{std::move(agent.record), cmds::agent_path(agent.id)};
}

Result<int> run_agent(CommandContext& ctx, const cli::AgentCommand& command) {
  return std::visit(
      [&](const auto& args) -> Result<int> {
        using T = std::decay_t<decltype(args)>;
        if constexpr (std::is_same_v<T, cli::AgentEnroll>) {
          return run_agent_enroll(ctx, args.args);
        } else if constexpr (std::is_same_v<T, cli::AgentDiagnostics>) {
          return run_diagnostics(ctx, args.command);
        } else {
          // A failed lookup returns its error here, before any subcommand request is sent.
          TRY_ASSIGN(const auto agent, resolve_agent(ctx, args.agent.host, args.agent.kind));
          return run_subcommand(ctx, agent, args);
        }
      },
      command);
}

}  // namespace ov::fleet
