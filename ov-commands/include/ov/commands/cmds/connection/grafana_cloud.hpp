#pragma once
// The Grafana Cloud subcommands of `connection`: the linked stack, endpoint discovery, the
// management credential, and the export of a Layer's data drafted one object per call.

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "ov/commands/cmds/connection/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::connection {

// The export body: its seven members, all present; the usage error
// "--label {value}: expected KEY=VALUE" for a label without "=".
Result<nlohmann::json> cloud_export_body(const ConnectionCloudExport& args);

// "drafted the writer Secret {secret} in change set {id}; …" or "drafted the Route {route} …".
std::string cloud_export_message(const nlohmann::json& answer);

// Each subcommand, reached from run_connection_command; 0 on success.
Result<int> run_subcommand(CommandContext& ctx, const ConnectionCloudSetup& args);
Result<int> run_subcommand(CommandContext& ctx, const ConnectionCloudDiscover& args);
Result<int> run_subcommand(CommandContext& ctx, const ConnectionCloudManage& args);
Result<int> run_subcommand(CommandContext& ctx, const ConnectionCloudExport& args);

}  // namespace ov::connection
