#pragma once
// The arguments of the subcommands of `test`.
// Placeholder: defines no arguments yet.

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

struct TestCommand {};
void test_augment(cli::Command& cmd);
cli::Parsed<TestCommand> test_from_matches(const cli::Matches& matches);

}  // namespace ov::cli
