#pragma once
// `rollout wait`: following one rollout until it completes, halts or is aborted.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::rollout {

// "RO-{number} {state}", then ": stage {name} {state} {applied}/{total}" when "current_stage"
// is an integer index into "stages".
std::string rollout_progress_line(const nlohmann::json& rollout);

// 0 for "completed", 3 for "halted" or "aborted" (exact texts); absent for any other state.
std::optional<int> rollout_end_code(const nlohmann::json& rollout);

// Polls the rollout at once and then every poll interval, a progress line on standard error at
// each change, until an end state; prints the final rollout as `rollout show` does. A rollout
// without a "state" text ends the wait with "no state in the answer to GET {path}".
Result<int> wait_rollout(CommandContext& ctx, std::string_view ro);

}  // namespace ov::rollout
