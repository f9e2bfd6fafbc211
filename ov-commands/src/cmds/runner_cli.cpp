/*
 * Gives an empty runner command line: nothing is added, and parsing returns a default
 * RunnerCommand.
 */
#include "ov/commands/cmds/runner_args.hpp"

namespace ov::cli {

void runner_augment(cli::Command&) {}
cli::Parsed<RunnerCommand> runner_from_matches(const cli::Matches&) { return RunnerCommand{}; }

}  // namespace ov::cli
