#pragma once
// The switch over the top-level command: each command reaches its family's handler.

#include "ov/commands/cli/program.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::cmds {

// Runs the command's handler and returns its exit code or error. Every command has a handler: the
// switch does not compile without one.
Result<int> dispatch(CommandContext& ctx, cli::Commands command);

}  // namespace ov::cmds
