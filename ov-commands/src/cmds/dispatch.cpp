#include "ov/commands/cmds/dispatch.hpp"

#include <string>
#include <type_traits>

#include "ov/commands/api_error.hpp"
#include "ov/commands/cmds/connection/connections.hpp"
#include "ov/commands/cmds/connection/inventory.hpp"
#include "ov/commands/cmds/connector/connectors.hpp"
#include "ov/commands/cmds/environment/environments.hpp"
#include "ov/commands/cmds/fleet/agent.hpp"
#include "ov/commands/cmds/fleet/agents.hpp"
#include "ov/commands/cmds/fleet/hosts.hpp"
#include "ov/commands/cmds/fleet/placements.hpp"
#include "ov/commands/cmds/secret/secrets.hpp"
#include "ov/commands/cmds/tools/mib.hpp"
#include "ov/commands/registry/registry.hpp"

namespace ov::cmds {

Result<int> dispatch(CommandContext& ctx, cli::Commands command, std::string_view path) {
  return std::visit(
      [&](auto& args) -> Result<int> {
        using T = std::decay_t<decltype(args)>;
        if constexpr (std::is_same_v<T, cli::LoginArgs> || std::is_same_v<T, cli::ContextCommand>) {
          return fail(errors::usage_literal("login and context are commands of orvellectl itself"));
        } else if constexpr (std::is_same_v<T, cli::CommandsArgs>) {
          TRY(registry::print_commands(ctx, args));
          return 0;
        } else if constexpr (std::is_same_v<T, cli::AgentsArgs>) {
          return fleet::run_agents(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::AgentCommand>) {
          return fleet::run_agent(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::HostsArgs>) {
          return fleet::run_hosts(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::HostCommand>) {
          return fleet::run_host(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::Placements>) {
          return fleet::run_placements(ctx);
        } else if constexpr (std::is_same_v<T, tools::MibArgs>) {
          return tools::run_mib(ctx, args);
        } else if constexpr (std::is_same_v<T, connection::ConnectionCommand>) {
          return connection::run_connection_command(ctx, args);
        } else if constexpr (std::is_same_v<T, connection::InventoryCommand>) {
          return connection::run_inventory_command(ctx, args);
        } else if constexpr (std::is_same_v<T, connector::ConnectorCommand>) {
          return connector::run_connector_command(ctx, args);
        } else if constexpr (std::is_same_v<T, secret::SecretCommand>) {
          return secret::run_secret_command(ctx, args);
        } else if constexpr (std::is_same_v<T, environment::EnvironmentCommand>) {
          return environment::run_environment_command(ctx, args);
        } else {
          // The families' handlers arrive one by one; until then the command says so.
          return fail_plain(std::string(path) + " is not available yet");
        }
      },
      command);
}

}  // namespace ov::cmds
