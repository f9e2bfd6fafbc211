#pragma once
// `connector`: the tenant's Kubernetes connectors listed, shown and forgotten, and the Workload
// objects they run.

#include <string>
#include <string_view>

#include "ov/commands/cmds/connector/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::connector {

// "/api/v1/connectors/{id}", the id encoded as one segment; an empty id is a usage error.
Result<std::string> connector_path(std::string_view id);

// The id of a connector: a text without "/" is the id itself, sent unchanged; a name
// "<cluster>/<namespace>" is looked up in the connector list (api::first_named_id). The usage
// error "no connector {connector}" when no listed connector has that exact name, or the first
// that has it has no usable id.
Result<std::string> resolve_connector(CommandContext& ctx, std::string_view connector);

// Runs one `connector` subcommand; 0 on success.
Result<int> run_connector_command(CommandContext& ctx, const ConnectorCommand& command);

}  // namespace ov::connector
