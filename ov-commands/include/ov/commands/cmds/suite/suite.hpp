#pragma once
// The `suite` family: list and show, run, and the run-inspection subcommands runs, run-show and
// cancel.

#include <string>

#include "ov/commands/cmds/suite/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::suite {

// "/api/v1/suite-runs" with the filters given, in the order suite, state, result, ref,
// environment.
std::string runs_path(const cli::SuiteRuns& args);

// Runs one `suite` subcommand: the exit code of the run for `suite run`, else 0.
Result<int> run_family(CommandContext& ctx, const cli::SuiteCommand& command);

}  // namespace ov::suite
