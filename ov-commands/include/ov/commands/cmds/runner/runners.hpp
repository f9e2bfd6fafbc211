#pragma once
// The `runner` family: the platform's test runners (agents of kind orvelle-agent) listed,
// shown, drained and resumed.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "ov/commands/cmds/runner/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::runner {

// "/api/v1/agents?kind=orvelle-agent[&selector=…]", the selector form-encoded as typed.
std::string list_path(const std::optional<std::string>& selector);

// The runner record of the host's one orvelle-agent.
Result<nlohmann::json> resolve_runner(CommandContext& ctx, std::string_view host);

// Runs one `runner` subcommand; 0 on success.
Result<int> run_family(CommandContext& ctx, const cli::RunnerCommand& command);

}  // namespace ov::runner
