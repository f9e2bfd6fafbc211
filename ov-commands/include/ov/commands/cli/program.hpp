#pragma once
// The whole command line of orvellectl: the program command with its settings, the global
// options, the 51 top-level commands, and the parsed value `Cli` read back from a parse.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"
#include "ov/commands/cmds/admin/args.hpp"
#include "ov/commands/cmds/fleet/agent_args.hpp"
#include "ov/commands/cmds/changeset/args.hpp"
#include "ov/commands/cmds/connection/args.hpp"
#include "ov/commands/cmds/connector/args.hpp"
#include "ov/commands/cmds/environment/args.hpp"
#include "ov/commands/cmds/fleet/args.hpp"
#include "ov/commands/cmds/fleet/host_args.hpp"
#include "ov/commands/cmds/import/args.hpp"
#include "ov/commands/cmds/monitor/args.hpp"
#include "ov/commands/cmds/preview/args.hpp"
#include "ov/commands/cmds/rollout/args.hpp"
#include "ov/commands/cmds/runner/args.hpp"
#include "ov/commands/cmds/secret/args.hpp"
#include "ov/commands/cmds/session/args.hpp"
#include "ov/commands/cmds/suite/args.hpp"
#include "ov/commands/cmds/targets/args.hpp"
#include "ov/commands/cmds/admin/tenant_show_args.hpp"
#include "ov/commands/cmds/test/args.hpp"
#include "ov/commands/cmds/tools/args.hpp"
#include "ov/commands/cmds/usage/args.hpp"
#include "ov/commands/cmds/workcopy/args.hpp"
#include "ov/commands/output/stream.hpp"

namespace ov::cli {

// The value of --output (table, json).
using OutputFormat = output::OutputFormat;

// The global options.
struct Global {
  OutputFormat output = OutputFormat::table;
  bool no_wait = false;
  std::optional<std::string> context;  // --context, else ORVELLECTL_CONTEXT
};

// Commands without arguments of their own.
struct Status {};
struct Rebase {};
struct Placements {};
struct Releases {};

// The chosen top-level command with its parsed arguments; one alternative per top-level
// command, in the order of the command table.
using Commands = std::variant<
    LoginArgs, ContextCommand, CommandsArgs, SpecCommand, Status, DiffArgs, LogArgs, RestoreArgs,
    Rebase, ValidateArgs, RenderArgs, ExplainArgs, ImpactArgs, ChangesetCommand, HostsArgs,
    HostCommand, AgentsArgs, AgentCommand, Placements, connection::InventoryCommand, TargetsCommand,
    Releases, RolloutCommand, PinCommand, secret::SecretCommand, TestCommand, SuiteCommand,
    MonitorCommand, environment::EnvironmentCommand, RunnerCommand, UsageCommand,
    tools::TelegrafParseArgs, tools::VectorVrlArgs, tools::MibArgs, tools::ImportCommand,
    tools::CatalogCommand, admin::UserCommand, admin::TeamCommand, admin::RoleBindingCommand,
    connection::ConnectionCommand, connector::ConnectorCommand, admin::ServiceAccountCommand,
    admin::TokenCommand, admin::McpGrantCommand, admin::EnrollmentTokenCommand,
    admin::TrustAnchorCommand, admin::ZoneCommand, admin::AuditCommand, admin::AssistantCommand,
    admin::TenantCommand, admin::PlatformCommand>;

// The parsed command line.
struct Cli {
  Global global;
  Commands command;
  // The chosen command path below the program ("agent diagnostics list"), for messages.
  std::string path;
};

// The version of the program, without the build's commit id (the program entry adds it).
inline constexpr const char* version_number = "1.0.0-rc.8";

// How much of the definition is built at once.
enum class Definition {
  whole,      // every command, as the registry walks it
  on_demand,  // each top-level command defined when the parser enters it (a run of the program)
};

// A new definition: the command "orvellectl" completed by cli_augment.
Command command(Definition definition = Definition::whole);
// Adds the program's settings, the global options and the top-level commands.
void cli_augment(Command& cmd, Definition definition = Definition::whole);
// Adds the group "Global" and the three global options.
void global_augment(Command& cmd);
// Adds the 51 top-level commands, each completed by its family's definer (now, or when the
// parser enters it).
void commands_augment(Command& cmd, Definition definition = Definition::whole);

// One top-level command: its name, about text, whether its arguments are subcommands (it then
// requires one and shows its help when given nothing), definer and reader.
struct TopLevelCommand {
  const char* name;
  const char* about;
  bool has_subcommands;
  void (*define)(Command& cmd);
  Parsed<Commands> (*read)(const Matches& matches);
};
// The 51 top-level commands, in definition order.
std::span<const TopLevelCommand> top_level_commands();

Parsed<Cli> cli_from_matches(const Matches& matches);
Parsed<Global> global_from_matches(const Matches& matches);
Parsed<Commands> commands_from_matches(const Matches& matches);

}  // namespace ov::cli
