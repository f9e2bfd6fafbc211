#pragma once
// `monitor`: the tests runners run on an interval, listed, shown, and run now.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "ov/commands/cmds/monitor/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::monitor {

// "/api/v1/monitors/{name}", the name encoded as one segment; an empty name is a usage error.
Result<std::string> monitor_path(std::string_view name);

// 0 when the run answer's "items" is an array whose every element has the result "passed",
// else 3.
int run_exit_code(const nlohmann::json& answer);

// Runs one `monitor` subcommand; its exit code.
Result<int> run_family(CommandContext& ctx, const cli::MonitorCommand& command);

}  // namespace ov::monitor
