#pragma once
// `assistant providers`: the LLM providers of the platform's assistant read and replaced.

#include <nlohmann/json_fwd.hpp>

#include "ov/commands/cmds/admin/tenant_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::admin {

// The body of `providers set`: a bare array becomes {"items": array}; anything else as read.
nlohmann::json providers_body(nlohmann::json file_value);

// Runs one `assistant providers` subcommand; 0 on success.
Result<int> run_assistant_command(CommandContext& ctx, const AssistantCommand& command);

}  // namespace ov::admin
