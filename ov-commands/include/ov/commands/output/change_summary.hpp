#pragma once
// The effect of a push (target set or connection) as a change summary, and approval runs.

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::output {

// The summary of a target-set effect ("targets" is an object) or of a connection effect.
std::string render_change_summary(const nlohmann::json& effect);

// The run's six-line key-value block followed by the change summary of its "effect".
std::string print_approval_run_block(const nlohmann::json& run);

// JSON mode: the run. Table mode: its block.
Result<void> print_approval_run(CommandContext& ctx, const nlohmann::json& run);

// JSON mode: the answer. Table mode: the change summary of its effect, and the held line when
// `held`.
Result<void> print_held_notice(CommandContext& ctx, const nlohmann::json& answer, bool held);

// "{key}: {before} → {after}", a missing side shown as "–".
std::string change_line(std::string_view key, const nlohmann::json& change);

}  // namespace ov::output
