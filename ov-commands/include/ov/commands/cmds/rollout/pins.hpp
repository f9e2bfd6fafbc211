#pragma once
// `pin`: agents held on one revision instead of their release (list, create, delete).

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "ov/commands/cmds/rollout/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::rollout {

// "/api/v1/pins/{id}", the id encoded as one path segment; an empty id is a usage error.
Result<std::string> pin_path(std::string_view id);

// The body of `pin create`: the argument checks come first and send nothing; an agent pin then
// reads the host to find the agent's id.
Result<nlohmann::json> pin_create_body(CommandContext& ctx, const cli::PinCreate& args);

// Runs one `pin` subcommand; 0 on success.
Result<int> run_pin(CommandContext& ctx, const cli::PinCommand& command);

}  // namespace ov::rollout
