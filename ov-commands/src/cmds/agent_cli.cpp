/*
 * Agent hooks: augment adds nothing, and parsing always returns AgentCommand{}.
 */
#include "ov/commands/cmds/agent_args.hpp"

namespace ov::cli {

void agent_command_augment(cli::Command&) {}
cli::Parsed<AgentCommand> agent_command_from_matches(const cli::Matches&) { return AgentCommand{}; }

}  // namespace ov::cli
