#pragma once
// The switch over the top-level command: each command reaches its family's handler.

#include <string_view>

#include "ov/commands/cli/program.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::cmds {

// Runs the command's handler and returns its exit code or error. `path` names the command in the
// error of a command whose handler is not available yet.
Result<int> dispatch(CommandContext& ctx, cli::Commands command, std::string_view path);

}  // namespace ov::cmds
