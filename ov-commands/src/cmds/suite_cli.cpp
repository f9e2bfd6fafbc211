#include "ov/commands/cmds/suite_args.hpp"

namespace ov::cli {

void suite_augment(cli::Command&) {}
cli::Parsed<SuiteCommand> suite_from_matches(const cli::Matches&) { return SuiteCommand{}; }

}  // namespace ov::cli
