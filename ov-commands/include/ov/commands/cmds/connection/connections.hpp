#pragma once
// `connection`: connections to outside systems listed, shown, created, updated and deleted from
// JSON files, their runs listed, started and followed to their end, and held runs settled.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "ov/commands/cmds/connection/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::connection {

// "{connection path}/runs/{run}/{action}", the run encoded as one segment.
Result<std::string> run_action_path(std::string_view connection, std::string_view run,
                                    std::string_view action);

// The exit code of `connection run`: 3 when the operation ended "failed" or the latest run is
// "held", else 0.
int run_exit_code(const nlohmann::json& operation, const nlohmann::json& run);

// Runs one `connection` subcommand; 0, or 3 as `run` decides.
Result<int> run_connection_command(CommandContext& ctx, const ConnectionCommand& command);

}  // namespace ov::connection
