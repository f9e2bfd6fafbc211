#pragma once
// `rollout` (list, show, start, the state changes and wait) and `releases`.

#include <optional>
#include <string>
#include <string_view>

#include "ov/commands/cmds/rollout/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::rollout {

// "/api/v1/rollouts/{ro}", the reference as typed, encoded as one path segment; an empty
// reference is a usage error.
Result<std::string> rollout_path(std::string_view ro);

// "/api/v1/rollouts", with "?state=" and the form-encoded state when one is given.
std::string rollouts_list_path(const std::optional<std::string>& state);

// POSTs {"reason"} to the rollout's path and "/{action}", and prints the new state.
Result<void> post_action(CommandContext& ctx, std::string_view ro,
                         const std::optional<std::string>& reason, std::string_view action);

// Runs one `rollout` subcommand: 0, or for `wait` 0 (completed) or 3 (halted or aborted).
Result<int> run_rollout(CommandContext& ctx, const cli::RolloutCommand& command);

// Runs `releases`: the release pointer of each agent kind.
Result<int> run_releases(CommandContext& ctx);

}  // namespace ov::rollout
