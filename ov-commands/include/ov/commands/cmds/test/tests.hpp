#pragma once
// `test`: tests, their runs and history, and the routes to `try`, `import-chrome` and `explore`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ov/commands/cmds/test/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::test {

// "/api/v1/tests/{name}", the name encoded as one segment; an empty name is a usage error.
Result<std::string> test_path(std::string_view name);

// "/api/v1/test-runs/{run}", the id encoded as one segment; an empty id is a usage error.
Result<std::string> test_run_path(std::string_view run);

// "/api/v1/tests/{name}/history" with "environment" and "days" when given, in that order.
Result<std::string> history_path(std::string_view name,
                                 const std::optional<std::string>& environment,
                                 std::optional<std::uint16_t> days);

// Runs one `test` subcommand; its exit code.
Result<int> run_family(CommandContext& ctx, const cli::TestCommand& command);

}  // namespace ov::test
