#pragma once
// The sixteen subcommands of `agent`, which act on one agent instance, and the record a parsed
// `agent` command line becomes.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"
#include "ov/commands/cmds/fleet/enroll_args.hpp"
#include "ov/commands/cmds/fleet/args.hpp"

namespace ov::cli {

// agent show HOST [--kind KIND]
struct AgentShow {
  AgentRef agent;
};
// agent config HOST [--desired | --served | --applied]; at most one flag is set.
struct AgentConfig {
  AgentRef agent;
  bool desired = false;
  bool served = false;
  bool applied = false;
};
// agent pipeline HOST [--which W] [--measure M] [--minutes N]
struct AgentPipeline {
  AgentRef agent;
  std::string which = "applied";
  std::string measure = "received";
  std::uint32_t minutes = 15;
};
// agent live HOST
struct AgentLive {
  AgentRef agent;
};
// agent tap HOST [--of C]... [--into C]... [--limit N] [--interval-ms N] [--seconds N]
//   [--max-events N]
struct AgentTap {
  AgentRef agent;
  std::vector<std::string> outputs;
  std::vector<std::string> inputs;
  std::uint32_t limit = 5;
  std::uint32_t interval_ms = 500;
  std::uint32_t seconds = 10;
  std::optional<std::uint32_t> max_events;
};
// agent restart HOST
struct AgentRestart {
  AgentRef agent;
};
// agent logs HOST [--level LEVEL]
struct AgentLogs {
  AgentRef agent;
  std::optional<std::string> level;
};
// agent events HOST
struct AgentEvents {
  AgentRef agent;
};
// agent approve HOST [KEY=VALUE]...
struct AgentApprove {
  AgentRef agent;
  std::vector<std::string> labels;
};
// agent quarantine HOST --reason REASON
struct AgentQuarantine {
  AgentRef agent;
  std::string reason;
};
// agent release HOST
struct AgentRelease {
  AgentRef agent;
};
// agent action HOST ACTION [KEY=VALUE]...
struct AgentAction {
  AgentRef agent;
  std::string action;
  std::vector<std::string> data;
};
// agent diagnostics request|list|download ...
struct AgentDiagnostics {
  DiagnosticsCommand command;
};
// agent revoke-credential HOST
struct AgentRevokeCredential {
  AgentRef agent;
};
// agent forget HOST
struct AgentForget {
  AgentRef agent;
};
// agent enroll AGENT ...
struct AgentEnroll {
  EnrollArgs args;
};

// The parsed `agent` subcommand, one alternative per subcommand in definition order.
using AgentCommand =
    std::variant<AgentShow, AgentConfig, AgentPipeline, AgentLive, AgentTap, AgentRestart,
                 AgentLogs, AgentEvents, AgentApprove, AgentQuarantine, AgentRelease, AgentAction,
                 AgentDiagnostics, AgentRevokeCredential, AgentForget, AgentEnroll>;

// Adds the sixteen subcommands to `agent`.
void agent_command_augment(Command& cmd);
Parsed<AgentCommand> agent_command_from_matches(const Matches& matches);

}  // namespace ov::cli
