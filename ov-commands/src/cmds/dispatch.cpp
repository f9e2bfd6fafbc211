/*
 * Routes a parsed top-level command to its handler and returns the handler's exit code. The
 * command is a variant: std::visit hands the alternative it holds to one lambda, where an if
 * constexpr chain on that alternative's type picks exactly one branch at compile time. Most
 * branches forward to a family's run function; a few handlers take only the context because their
 * alternative carries no data, and import commands pass a nested visit to import::run_import as a
 * callable. The final static_assert turns an alternative with no branch into a compile error.
 */
#include "ov/commands/cmds/dispatch.hpp"

#include <string>
#include <type_traits>

#include "ov/commands/api_error.hpp"
#include "ov/commands/cmds/admin/assistant.hpp"
#include "ov/commands/cmds/admin/audit.hpp"
#include "ov/commands/cmds/admin/enrollment_tokens.hpp"
#include "ov/commands/cmds/admin/mcp_grants.hpp"
#include "ov/commands/cmds/admin/platform.hpp"
#include "ov/commands/cmds/admin/role_bindings.hpp"
#include "ov/commands/cmds/admin/service_accounts.hpp"
#include "ov/commands/cmds/admin/teams.hpp"
#include "ov/commands/cmds/admin/tenant.hpp"
#include "ov/commands/cmds/admin/tokens.hpp"
#include "ov/commands/cmds/admin/trust_anchors.hpp"
#include "ov/commands/cmds/admin/users.hpp"
#include "ov/commands/cmds/admin/zones.hpp"
#include "ov/commands/cmds/changeset/changeset.hpp"
#include "ov/commands/cmds/connection/connections.hpp"
#include "ov/commands/cmds/connection/inventory.hpp"
#include "ov/commands/cmds/connector/connectors.hpp"
#include "ov/commands/cmds/environment/environments.hpp"
#include "ov/commands/cmds/fleet/agent.hpp"
#include "ov/commands/cmds/fleet/agents.hpp"
#include "ov/commands/cmds/fleet/hosts.hpp"
#include "ov/commands/cmds/fleet/placements.hpp"
#include "ov/commands/cmds/import/alloy.hpp"
#include "ov/commands/cmds/import/beats.hpp"
#include "ov/commands/cmds/import/driver.hpp"
#include "ov/commands/cmds/import/hiera.hpp"
#include "ov/commands/cmds/import/logstash.hpp"
#include "ov/commands/cmds/import/telegraf.hpp"
#include "ov/commands/cmds/import/vector.hpp"
#include "ov/commands/cmds/monitor/monitors.hpp"
#include "ov/commands/cmds/preview/explain.hpp"
#include "ov/commands/cmds/preview/impact.hpp"
#include "ov/commands/cmds/preview/render.hpp"
#include "ov/commands/cmds/preview/validate.hpp"
#include "ov/commands/cmds/rollout/pins.hpp"
#include "ov/commands/cmds/rollout/rollouts.hpp"
#include "ov/commands/cmds/runner/runners.hpp"
#include "ov/commands/cmds/secret/secrets.hpp"
#include "ov/commands/cmds/suite/suite.hpp"
#include "ov/commands/cmds/targets/target_sets.hpp"
#include "ov/commands/cmds/test/tests.hpp"
#include "ov/commands/cmds/tools/catalog.hpp"
#include "ov/commands/cmds/tools/mib.hpp"
#include "ov/commands/cmds/tools/telegraf_parse.hpp"
#include "ov/commands/cmds/tools/vector_vrl.hpp"
#include "ov/commands/cmds/usage/usage.hpp"
#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/registry/registry.hpp"

namespace ov::cmds {

Result<int> dispatch(CommandContext& ctx, cli::Commands command) {
  // The command is taken by value, so the lambda's auto& binds to this local copy; the explicit
  // Result<int> return type lets branches return a plain int, such as the 0 after printing the
  // command list.
  return std::visit(
      [&](auto& args) -> Result<int> {
        using T = std::decay_t<decltype(args)>;
        if constexpr (std::is_same_v<T, cli::LoginArgs> || std::is_same_v<T, cli::ContextCommand>) {
          // Login and context alternatives are refused here with a usage error, and no request is
          // made for them.
          return fail(errors::usage_literal("login and context are commands of orvellectl itself"));
        } else if constexpr (std::is_same_v<T, cli::CommandsArgs>) {
          // The command list is printed from the registry, and the exit code is 0 once printing
          // succeeds.
          TRY(registry::print_commands(ctx, args));
          return 0;
        } else if constexpr (std::is_same_v<T, cli::AgentsArgs>) {
          // AgentsArgs goes to fleet::run_agents, while the single-agent AgentCommand further down
          // goes to fleet::run_agent.
          return fleet::run_agents(ctx, args);
        } else if constexpr (std::is_same_v<T, admin::UserCommand>) {
          // The admin branches are one-to-one: each admin command type goes to the admin run
          // function of the matching name, with the shared context.
          return admin::run_user_command(ctx, args);
        } else if constexpr (std::is_same_v<T, admin::TeamCommand>) {
          return admin::run_team_command(ctx, args);
        } else if constexpr (std::is_same_v<T, admin::RoleBindingCommand>) {
          return admin::run_role_binding_command(ctx, args);
        } else if constexpr (std::is_same_v<T, admin::ServiceAccountCommand>) {
          return admin::run_service_account_command(ctx, args);
        } else if constexpr (std::is_same_v<T, admin::TokenCommand>) {
          return admin::run_token_command(ctx, args);
        } else if constexpr (std::is_same_v<T, admin::EnrollmentTokenCommand>) {
          return admin::run_enrollment_token_command(ctx, args);
        } else if constexpr (std::is_same_v<T, admin::TrustAnchorCommand>) {
          return admin::run_trust_anchor_command(ctx, args);
        } else if constexpr (std::is_same_v<T, admin::ZoneCommand>) {
          return admin::run_zone_command(ctx, args);
        } else if constexpr (std::is_same_v<T, admin::AuditCommand>) {
          return admin::run_audit_command(ctx, args);
        } else if constexpr (std::is_same_v<T, admin::TenantCommand>) {
          return admin::run_tenant_command(ctx, args);
        } else if constexpr (std::is_same_v<T, admin::PlatformCommand>) {
          return admin::run_platform_command(ctx, args);
        } else if constexpr (std::is_same_v<T, admin::AssistantCommand>) {
          return admin::run_assistant_command(ctx, args);
        } else if constexpr (std::is_same_v<T, admin::McpGrantCommand>) {
          return admin::run_mcp_grant_command(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::SpecCommand>) {
          // Only the PullArgs alternative of the spec command is read, through std::get, which
          // throws std::bad_variant_access if the spec command holds anything else.
          return workcopy::run_spec_pull(ctx, std::get<cli::PullArgs>(args));
        } else if constexpr (std::is_same_v<T, cli::Status>) {
          // Status, Rebase, Placements and Releases carry no arguments, so their handlers get only
          // the context.
          return workcopy::run_status(ctx);
        } else if constexpr (std::is_same_v<T, cli::DiffArgs>) {
          return workcopy::run_diff(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::LogArgs>) {
          return workcopy::run_log(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::RestoreArgs>) {
          return workcopy::run_restore(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::Rebase>) {
          return workcopy::run_rebase(ctx);
        } else if constexpr (std::is_same_v<T, cli::ChangesetCommand>) {
          return changeset::run_changeset(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::AgentCommand>) {
          return fleet::run_agent(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::HostsArgs>) {
          return fleet::run_hosts(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::HostCommand>) {
          return fleet::run_host(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::Placements>) {
          return fleet::run_placements(ctx);
        } else if constexpr (std::is_same_v<T, tools::MibArgs>) {
          // MibArgs, VectorVrlArgs, TelegrafParseArgs and CatalogCommand each go to the tools
          // function of matching name.
          return tools::run_mib(ctx, args);
        } else if constexpr (std::is_same_v<T, tools::VectorVrlArgs>) {
          return tools::run_vector_vrl(ctx, args);
        } else if constexpr (std::is_same_v<T, tools::TelegrafParseArgs>) {
          return tools::run_telegraf_parse(ctx, args);
        } else if constexpr (std::is_same_v<T, tools::CatalogCommand>) {
          return tools::run_catalog(ctx, args);
        } else if constexpr (std::is_same_v<T, tools::ImportCommand>) {
          // The nested visit is wrapped in a callable and given to import::run_import with the
          // import command, so the chosen importer runs only when run_import calls that callable.
          return import::run_import(args, [&] {
            // The inner visit works like the outer one, over the import command's alternatives;
            // each importer receives only the alternative's args member.
            return std::visit(
                [&](auto& sub) -> Result<int> {
                  using S = std::decay_t<decltype(sub)>;
                  if constexpr (std::is_same_v<S, tools::ImportTelegraf>) {
                    return tools::import_telegraf(ctx, sub.args);
                  } else if constexpr (std::is_same_v<S, tools::ImportHiera>) {
                    return tools::import_hiera(ctx, sub.args);
                  } else if constexpr (std::is_same_v<S, tools::ImportFilebeat>) {
                    // Filebeat and Winlogbeat share one importer, told apart by the
                    // elastic::BeatKind value passed with the args.
                    return tools::import_beats(ctx, elastic::BeatKind::filebeat, sub.args);
                  } else if constexpr (std::is_same_v<S, tools::ImportWinlogbeat>) {
                    return tools::import_beats(ctx, elastic::BeatKind::winlogbeat, sub.args);
                  } else if constexpr (std::is_same_v<S, tools::ImportVector>) {
                    return tools::import_vector(ctx, sub.args);
                  } else if constexpr (std::is_same_v<S, tools::ImportLogstash>) {
                    return tools::import_logstash(ctx, sub.args);
                  } else if constexpr (std::is_same_v<S, tools::ImportAlloy>) {
                    return tools::import_alloy(ctx, sub.args);
                  } else {
                    // sizeof(S) == 0 depends on S, so this fires only for an import alternative
                    // that reaches no branch above, never for handled ones.
                    static_assert(sizeof(S) == 0, "every import command has a handler");
                  }
                },
                args);
          });
        } else if constexpr (std::is_same_v<T, connection::ConnectionCommand>) {
          // Connection and inventory are separate top-level alternatives with separate run
          // functions, though both live in the connection namespace.
          return connection::run_connection_command(ctx, args);
        } else if constexpr (std::is_same_v<T, connection::InventoryCommand>) {
          return connection::run_inventory_command(ctx, args);
        } else if constexpr (std::is_same_v<T, connector::ConnectorCommand>) {
          return connector::run_connector_command(ctx, args);
        } else if constexpr (std::is_same_v<T, secret::SecretCommand>) {
          return secret::run_secret_command(ctx, args);
        } else if constexpr (std::is_same_v<T, environment::EnvironmentCommand>) {
          return environment::run_environment_command(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::TestCommand>) {
          // Test, monitor, usage, suite and runner commands each go to a run_family function in
          // their own namespace.
          return test::run_family(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::MonitorCommand>) {
          return monitor::run_family(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::UsageCommand>) {
          return usage::run_family(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::SuiteCommand>) {
          return suite::run_family(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::RunnerCommand>) {
          return runner::run_family(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::ValidateArgs>) {
          // Validate, render, explain and impact each have their own preview handler taking their
          // argument record.
          return preview::run_validate(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::RenderArgs>) {
          return preview::run_render(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::ExplainArgs>) {
          return preview::run_explain(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::ImpactArgs>) {
          return preview::run_impact(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::RolloutCommand>) {
          // Rollout and pins take their command object; releases takes only the context.
          return rollout::run_rollout(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::Releases>) {
          return rollout::run_releases(ctx);
        } else if constexpr (std::is_same_v<T, cli::PinCommand>) {
          return rollout::run_pin(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::TargetsCommand>) {
          return targets::run_targets(ctx, args);
        } else {
          // As in the import chain, the always-false condition depends on T, so a new alternative
          // of cli::Commands without a branch here stops the build with this message.
          static_assert(sizeof(T) == 0, "every command has a handler");
        }
      },
      command);
}

}  // namespace ov::cmds
