#pragma once
// `usage`: the hosts whose platform agents collect software usage, and what one host collects.

#include <nlohmann/json_fwd.hpp>

#include "ov/commands/cmds/usage/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::usage {

// The usage configuration in an agent configuration answer: the "usage" member of the JSON
// document in its "content" text; null when there is none or the content is no JSON.
nlohmann::json usage_configuration(const nlohmann::json& config_answer);

// 3 when a listed agent's "runner"."usage"."error" is present and not null, else 0.
int list_exit_code(const nlohmann::json& hosts);

// Runs one `usage` subcommand; its exit code.
Result<int> run_family(CommandContext& ctx, const cli::UsageCommand& command);

}  // namespace ov::usage
