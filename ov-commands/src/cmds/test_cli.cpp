#include "ov/commands/cmds/test_args.hpp"

namespace ov::cli {

void test_augment(cli::Command&) {}
cli::Parsed<TestCommand> test_from_matches(const cli::Matches&) { return TestCommand{}; }

}  // namespace ov::cli
