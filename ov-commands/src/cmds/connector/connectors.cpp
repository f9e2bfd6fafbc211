/*
 * Runs the connector subcommands against the server's connector endpoints. show and forget first
 * turn the typed connector into an id with resolve_connector, then into a path with
 * connector_path; list and workloads read a fixed path. Each handler passes its answer to a
 * printer.
 */
#include "ov/commands/cmds/connector/connectors.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <variant>

#include "ov/commands/api.hpp"
#include "ov/commands/api_error.hpp"
#include "ov/commands/lookup.hpp"
#include "ov/commands/output/connection_printers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"

namespace ov::connector {

namespace {

constexpr std::string_view kConnectors = "/api/v1/connectors";

Result<int> run_subcommand(CommandContext& ctx, const ConnectorList&) {
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, kConnectors));
  TRY(output::print_connectors(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ConnectorShow& args) {
  TRY_ASSIGN(const auto id, resolve_connector(ctx, args.connector));
  TRY_ASSIGN(const auto path, connector_path(id));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
  TRY(output::print_connector_show(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ConnectorForget& args) {
  TRY_ASSIGN(const auto id, resolve_connector(ctx, args.connector));
  TRY_ASSIGN(const auto path, connector_path(id));
  TRY(api::delete_(*ctx.transport, path, api::unread));
  // The answer is not shown: JSON mode prints {"ok": true}, the text names the connector as typed.
  TRY(output::print_done(ctx, fmt::format("forgot {}", args.connector), nullptr));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ConnectorWorkloads&) {
  // Workloads come from their own collection, not from below the connectors path.
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, "/api/v1/workloads"));
  TRY(output::print_connector_workloads(ctx, answer));
  return 0;
}

}  // namespace

Result<std::string> connector_path(std::string_view id) {
  // The id goes through api::path_segment under the argument name "<CONNECTOR>" and is appended to
  // the connectors collection path.
  TRY_ASSIGN(const auto segment, api::path_segment(id, "<CONNECTOR>"));
  return fmt::format("{}/{}", kConnectors, segment);
}

Result<std::string> resolve_connector(CommandContext& ctx, std::string_view connector) {
  // An argument without '/' is taken as the id as it stands; one with '/', such as "c1/ns", costs
  // one list request and resolves to the id of the first connector whose "name" equals it, or else
  // a no_connector error.
  if (connector.find('/') == std::string_view::npos) return std::string(connector);
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, kConnectors));
  if (const auto* id = api::first_named_id(answer, "name", connector)) return *id;
  return fail(errors::no_connector(connector));
}

Result<int> run_connector_command(CommandContext& ctx, const ConnectorCommand& command) {
  return std::visit([&](const auto& args) { return run_subcommand(ctx, args); }, command);
}

}  // namespace ov::connector
