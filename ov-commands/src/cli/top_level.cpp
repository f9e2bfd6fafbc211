// The 51 top-level commands in definition order: name, about text, form, definer and reader.
// The registry and the help list them in this order.

#include <array>

#include "ov/commands/cli/program.hpp"

namespace ov::cli {
namespace {

// Wraps a family's reader so that its record becomes the command's alternative of Commands.
template <class T, Parsed<T> (*Read)(const Matches&)>
Parsed<Commands> read_as(const Matches& matches) {
  // Read is a function-pointer template argument, so each read_as<T, Read> is an ordinary function
  // with the table's reader signature and can be stored in the constexpr table.
  auto record = Read(matches);
  // The family reader's error is passed on unchanged, and no Commands is built.
  if (!record) return parse_fail(record.error());
  // The record is moved into the alternative T of Commands, constructed in place; T selects the
  // alternative, so each family type can appear as only one alternative.
  return Commands(std::in_place_type<T>, std::move(*record));
}

// A command without arguments of its own.
void define_nothing(Command&) {}
// Ignores the matches and default-constructs alternative T. It pairs with define_nothing for
// status, rebase, placements and releases, which define no arguments of their own.
template <class T>
Parsed<Commands> read_empty(const Matches&) {
  return Commands(std::in_place_type<T>);
}

Parsed<Commands> read_validate(const Matches& matches) {
  // The only reader in the table that builds Commands itself rather than through read_as. It
  // collects every value given under "paths" and has no failure path.
  return Commands(std::in_place_type<ValidateArgs>, ValidateArgs{matches.texts("paths")});
}

// tenant gets only a "show" subcommand without arguments; tenant_command_from_matches below
// accepts that name and no other.
void define_tenant(Command& cmd) { cmd.subcommand(Command("show").about("Limits and usage")); }

// Each entry holds the name, the about text, whether it needs a subcommand, the definer and the
// reader. commands_augment adds subcommands in this order, and commands_from_matches takes the
// first entry whose name equals the parsed one, so names must be unique. Adding an entry needs the
// array size raised too: extra initializers fail to compile, and a size above the entry count adds
// value-initialized entries with an empty name and null function pointers, which would still be
// registered and, when defined eagerly, called.
constexpr std::array<TopLevelCommand, 51> table{{
    {"login", "Store a context (server and API token) and make it current", false, login_augment,
     read_as<LoginArgs, login_from_matches>},
    {"context", "List or switch contexts", true, context_augment,
     read_as<ContextCommand, context_from_matches>},
    {"commands", "Print the command registry (names, arguments, effects)", false,
     commands_args_augment, read_as<CommandsArgs, commands_args_from_matches>},
    {"spec", "Spec trees", true, spec_command_augment,
     read_as<SpecCommand, spec_command_from_matches>},
    {"status", "Changed files against the base; the change set and its state", false,
     define_nothing, read_empty<Status>},
    {"diff", "Diff of the overlay", false, diff_args_augment,
     read_as<DiffArgs, diff_args_from_matches>},
    {"log", "Revisions that changed a file, or the whole spec", false, log_args_augment,
     read_as<LogArgs, log_args_from_matches>},
    {"restore", "Write the files' content at revision N into the working copy", false,
     restore_args_augment, read_as<RestoreArgs, restore_args_from_matches>},
    {"rebase", "Move the working copy to the latest revision, merging the overlay three-way", false,
     define_nothing, read_empty<Rebase>},
    {"validate", "L0–L2 diagnostics of the base plus the overlay", false, validate_args_augment,
     read_validate},
    {"render", "Render the config of a host's agent", false, render_args_augment,
     read_as<RenderArgs, render_args_from_matches>},
    {"explain", "Provenance of an instance or option", false, explain_args_augment,
     read_as<ExplainArgs, explain_args_from_matches>},
    {"impact", "The impact set and the approval requirements that would apply", false,
     impact_args_augment, read_as<ImpactArgs, impact_args_from_matches>},
    {"changeset", "Change sets", true, changeset_command_augment,
     read_as<ChangesetCommand, changeset_command_from_matches>},
    {"hosts", "Hosts with their labels; also the way to test a selector", false, hosts_args_augment,
     read_as<HostsArgs, hosts_args_from_matches>},
    {"host", "One host", true, host_command_augment,
     read_as<HostCommand, host_command_from_matches>},
    {"agents", "Agent instances", false, agents_args_augment,
     read_as<AgentsArgs, agents_args_from_matches>},
    {"agent", "One agent instance", true, agent_command_augment,
     read_as<AgentCommand, agent_command_from_matches>},
    {"placements", "Placements with their picks and shortfall", false, define_nothing,
     read_empty<Placements>},
    {"inventory", "Inventory records pushed to an inventory connection", true,
     connection::augment_inventory_command,
     read_as<connection::InventoryCommand, connection::inventory_command_from_matches>},
    {"targets", "Target sets: their targets, versions and pushes", true, targets_command_augment,
     read_as<TargetsCommand, targets_command_from_matches>},
    {"releases", "The release pointer per agent kind", false, define_nothing, read_empty<Releases>},
    {"rollout", "Rollouts", true, rollout_command_augment,
     read_as<RolloutCommand, rollout_command_from_matches>},
    {"pin", "Pins", true, pin_command_augment, read_as<PinCommand, pin_command_from_matches>},
    {"secret", "Secret values", true, secret::augment_secret_command,
     read_as<secret::SecretCommand, secret::secret_command_from_matches>},
    {"test", "Tests: their runs, trial runs, exploration and the Chrome Recorder import", true,
     test_augment, read_as<TestCommand, test_from_matches>},
    {"suite", "Suites and suite runs: a set of tests run once, now, a case per test", true,
     suite_augment, read_as<SuiteCommand, suite_from_matches>},
    {"monitor", "Monitors: the tests runners run on an interval", true, monitor_augment,
     read_as<MonitorCommand, monitor_from_matches>},
    {"environment", "Environments: the values and runners of the places tests run", true,
     environment::augment_environment_command,
     read_as<environment::EnvironmentCommand, environment::environment_command_from_matches>},
    {"runner", "Test runners: their engines, load, desktop, trust and drain", true, runner_augment,
     read_as<RunnerCommand, runner_from_matches>},
    {"usage", "Software usage observation", true, usage_augment,
     read_as<UsageCommand, usage_from_matches>},
    {"telegraf-parse", "Run a Telegraf parser on samples in local wasm", false,
     tools::augment_telegraf_parse_args,
     read_as<tools::TelegrafParseArgs, tools::telegraf_parse_args_from_matches>},
    {"vector-vrl", "Run a VRL program (a remap source) on events in local wasm", false,
     tools::augment_vector_vrl_args,
     read_as<tools::VectorVrlArgs, tools::vector_vrl_args_from_matches>},
    {"mib", "Numeric OIDs of SNMP MIB files; inputs.snmp options for chosen objects", false,
     tools::augment_mib_args, read_as<tools::MibArgs, tools::mib_args_from_matches>},
    {"import", "Import existing agent configs into the working copy", true,
     tools::augment_import_command,
     read_as<tools::ImportCommand, tools::import_command_from_matches>},
    {"catalog", "Plugins and options of the catalog", true, tools::augment_catalog_command,
     read_as<tools::CatalogCommand, tools::catalog_command_from_matches>},
    {"user", "Tenant members", true, admin::augment_user_command,
     read_as<admin::UserCommand, admin::user_command_from_matches>},
    {"team", "Teams", true, admin::augment_team_command,
     read_as<admin::TeamCommand, admin::team_command_from_matches>},
    {"role-binding", "Role bindings", true, admin::augment_role_binding_command,
     read_as<admin::RoleBindingCommand, admin::role_binding_command_from_matches>},
    {"connection", "Connections to outside systems that write labels", true,
     connection::augment_connection_command,
     read_as<connection::ConnectionCommand, connection::connection_command_from_matches>},
    {"connector", "Kubernetes connectors and the Workloads they run", true,
     connector::augment_connector_command,
     read_as<connector::ConnectorCommand, connector::connector_command_from_matches>},
    {"service-account", "Service accounts", true, admin::augment_service_account_command,
     read_as<admin::ServiceAccountCommand, admin::service_account_command_from_matches>},
    {"token", "API tokens", true, admin::augment_token_command,
     read_as<admin::TokenCommand, admin::token_command_from_matches>},
    {"mcp-grant", "MCP clients connected as a user (docs/mcp.md)", true,
     admin::augment_mcp_grant_command,
     read_as<admin::McpGrantCommand, admin::mcp_grant_command_from_matches>},
    {"enrollment-token", "Enrollment tokens", true, admin::augment_enrollment_token_command,
     read_as<admin::EnrollmentTokenCommand, admin::enrollment_token_command_from_matches>},
    {"trust-anchor", "Trust anchors", true, admin::augment_trust_anchor_command,
     read_as<admin::TrustAnchorCommand, admin::trust_anchor_command_from_matches>},
    {"zone", "Network zones", true, admin::augment_zone_command,
     read_as<admin::ZoneCommand, admin::zone_command_from_matches>},
    {"audit", "Audit chain and export", true, admin::augment_audit_command,
     read_as<admin::AuditCommand, admin::audit_command_from_matches>},
    {"assistant", "Assistant settings", true, admin::augment_assistant_command,
     read_as<admin::AssistantCommand, admin::assistant_command_from_matches>},
    {"tenant", "The tenant", true, define_tenant,
     read_as<admin::TenantCommand, admin::tenant_command_from_matches>},
    {"platform", "Platform administration (platform admins)", true, admin::augment_platform_command,
     read_as<admin::PlatformCommand, admin::platform_command_from_matches>},
}};

}  // namespace

// Returns a view of the static table, valid for the life of the program. commands_augment and
// commands_from_matches both iterate it, so definition and reading see the same entries in the
// same order.
std::span<const TopLevelCommand> top_level_commands() { return table; }

}  // namespace ov::cli

namespace ov::admin {

// TenantCommand carries no fields, so once "show" is confirmed there is nothing more to read.
cli::Parsed<TenantCommand> tenant_command_from_matches(const cli::Matches& matches) {
  const cli::SubcommandMatches* sub = matches.subcommand();
  // Reached only if a parse lacks a subcommand even though the tenant entry is marked as needing
  // one.
  if (!sub) return cli::parse_fail(cli::ParseError::missing_subcommand());
  // A subcommand added in define_tenant needs its own branch here, or it is reported as
  // unrecognized.
  if (sub->name != "show")
    return cli::parse_fail(cli::ParseError::unrecognized_subcommand(sub->name));
  return TenantCommand{};
}

}  // namespace ov::admin
