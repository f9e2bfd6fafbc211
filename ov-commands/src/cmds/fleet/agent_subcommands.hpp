#pragma once
// The branches of `agent`, each run on the agent the command's HOST and --kind resolved to.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "ov/commands/cmds/fleet/agent_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"
#include "ov/core/kinds.hpp"

namespace ov::fleet {

// The agent a subcommand works on: its record as the host lists it, and its path.
struct ResolvedAgent {
  nlohmann::json record;
  std::string path;
};

// The one agent of the host (of the kind, when given) with its path.
Result<ResolvedAgent> resolve_agent(CommandContext& ctx, std::string_view host,
                                    std::optional<types::AgentKind> kind);

// Views (show, config, pipeline, live, logs, events).
Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent, const cli::AgentShow&);
Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentConfig& args);
Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentPipeline& args);
Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent, const cli::AgentLive&);
Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentLogs& args);
Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentEvents&);

// The event tap.
Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentTap& args);

// Actions (restart, approve, quarantine, release, action, revoke-credential, forget).
Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentRestart&);
Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentApprove& args);
Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentQuarantine& args);
Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentRelease& args);
Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentAction& args);
Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentRevokeCredential& args);
Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentForget& args);

// `agent diagnostics`: always on the host's Elastic Agent.
Result<int> run_diagnostics(CommandContext& ctx, const cli::DiagnosticsCommand& command);

}  // namespace ov::fleet
