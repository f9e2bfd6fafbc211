#pragma once
// `environment`: the environments of the head revision, listed, or one shown with its values,
// matching runners and the tests that use it.

#include <string>
#include <string_view>

#include "ov/commands/cmds/environment/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::environment {

// "/api/v1/environments/{name}", the name encoded as one segment; an empty name is the usage
// error of `argument`.
Result<std::string> environment_path(std::string_view name, std::string_view argument);

// Runs one `environment` subcommand; 0 on success.
Result<int> run_environment_command(CommandContext& ctx, const EnvironmentCommand& command);

}  // namespace ov::environment
