/*
 * Runs each connection subcommand against the server's connection endpoints and prints the answer.
 * run_connection_command visits the parsed command variant and picks the run_subcommand overload
 * for the alternative it holds. Each overload builds a path from the connection argument and sends
 * one request, or for run a request, a wait and a follow-up read, then hands the JSON answer to a
 * printer. run_action_path builds the per-run paths for apply and discard, and run_exit_code turns
 * the waited operation and the latest run into the exit code.
 */
#include "ov/commands/cmds/connection/connections.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <variant>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/cmds/connection/grafana_cloud.hpp"
#include "ov/commands/operation_wait.hpp"
#include "ov/commands/output/change_summary.hpp"
#include "ov/commands/output/connection_printers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"

namespace ov::connection {

namespace {

// List and create requests go to this collection path; the other handlers take their path from
// connection_path.
constexpr std::string_view kConnections = "/api/v1/connections";

// The first run of a runs answer, or null.
nlohmann::json latest_run(const nlohmann::json& runs) {
  // A value that is not an array, or an empty array, gives null, so callers must accept a null
  // run.
  const auto& items = output::member(runs, "items");
  if (!items.is_array() || items.empty()) return nullptr;
  return items.front();
}

bool state_is(const nlohmann::json& record, std::string_view state) {
  // A null pointer from text_member makes the test false rather than being dereferenced.
  const auto* text = output::text_member(record, "state");
  return text != nullptr && *text == state;
}

Result<int> run_subcommand(CommandContext& ctx, const ConnectionList&) {
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, kConnections));
  TRY(output::print_connection_list(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ConnectionShow& args) {
  TRY_ASSIGN(const auto path, connection_path(args.connection));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
  TRY(output::print_connection_show(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ConnectionCreate& args) {
  // The body is read from args.file relative to ctx.cwd (an absolute file replaces ctx.cwd, as
  // std::filesystem's operator/ does) and posted as it is; the confirmation names the connection
  // from the answer's "name" field, not from the file.
  TRY_ASSIGN(auto value, file::read_json_file(ctx.cwd / args.file));
  TRY_ASSIGN(const auto answer, api::post(*ctx.transport, kConnections, std::move(value)));
  TRY(output::print_done(
      ctx, fmt::format("created connection {}", output::field_cell(answer, "name")), answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ConnectionUpdate& args) {
  // The file is read before the connection argument becomes a path, so a bad file is reported
  // first; the body is then sent as a PATCH to that connection.
  TRY_ASSIGN(auto value, file::read_json_file(ctx.cwd / args.file));
  TRY_ASSIGN(const auto path, connection_path(args.connection));
  TRY_ASSIGN(const auto answer, api::patch(*ctx.transport, path, std::move(value)));
  TRY(output::print_done(
      ctx, fmt::format("updated connection {}", output::field_cell(answer, "name")), answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ConnectionDelete& args) {
  TRY_ASSIGN(const auto path, connection_path(args.connection));
  TRY(api::delete_(*ctx.transport, path, api::unread));
  // print_done gets nullptr instead of an answer, and the text names the connection as the user
  // typed it.
  TRY(output::print_done(ctx, fmt::format("deleted connection {}", args.connection), nullptr));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ConnectionRuns& args) {
  TRY_ASSIGN(const auto path, connection_path(args.connection));
  // Lists the runs under the connection with no limit, unlike the single-run read in the run
  // handler.
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path + "/runs"));
  TRY(output::print_connection_runs(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ConnectionRun& args) {
  TRY_ASSIGN(const std::string path, connection_path(args.connection));
  // The run is started with an empty JSON object as the body.
  TRY_ASSIGN(const auto started,
             api::post(*ctx.transport, path + "/run", nlohmann::json::object()));
  // With no_wait the command ends on the start answer: it prints the created id and exits 0,
  // whatever the run later does.
  if (ctx.no_wait) {
    TRY(output::print_created_id(ctx, started));
    return 0;
  }
  TRY_ASSIGN(const auto operation, cmds::wait_operation(ctx, started));
  // The latest run is shown whatever the operation's end, a failed one included.
  TRY_ASSIGN(const auto runs, api::get(*ctx.transport, path + "/runs?limit=1"));
  // When the runs answer has no items, run is null and is still passed to the printer and to
  // run_exit_code.
  const auto run = latest_run(runs);
  TRY(output::print_approval_run(ctx, run));
  // Example: an operation in state "succeeded" with a run in state "held" gives 3; neither state
  // matching gives 0.
  return run_exit_code(operation, run);
}

Result<int> run_subcommand(CommandContext& ctx, const ConnectionApply& args) {
  // Apply posts an empty object to <connection>/runs/<run>/apply and prints the returned run with
  // the same printer as a waited run.
  TRY_ASSIGN(const auto path, run_action_path(args.connection, args.run, "apply"));
  TRY_ASSIGN(const auto answer, api::post(*ctx.transport, path, nlohmann::json::object()));
  TRY(output::print_approval_run(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ConnectionDiscard& args) {
  TRY_ASSIGN(const auto path, run_action_path(args.connection, args.run, "discard"));
  TRY_ASSIGN(const auto answer,
             api::post(*ctx.transport, path, nlohmann::json::object(), api::unread));
  // The confirmation names the run as typed; the discard answer is passed along to the printer.
  TRY(output::print_done(ctx, fmt::format("discarded run {}", args.run), answer));
  return 0;
}

}  // namespace

// The run goes through api::path_segment under the argument name "<RUN>"; example: connection path
// X, segment 7 and action "discard" give "X/runs/7/discard". The action is inserted as given.
Result<std::string> run_action_path(std::string_view connection, std::string_view run,
                                    std::string_view action) {
  TRY_ASSIGN(const auto connection_at, connection_path(connection));
  TRY_ASSIGN(const auto segment, api::path_segment(run, "<RUN>"));
  return fmt::format("{}/runs/{}/{}", connection_at, segment, action);
}

// Returns 3 when the operation's state is "failed" or the run's state is "held", otherwise 0.
int run_exit_code(const nlohmann::json& operation, const nlohmann::json& run) {
  return state_is(operation, "failed") || state_is(run, "held") ? 3 : 0;
}

Result<int> run_connection_command(CommandContext& ctx, const ConnectionCommand& command) {
  // std::visit calls the run_subcommand overload for the held alternative, so each alternative of
  // ConnectionCommand needs an overload in this file or the call does not compile.
  return std::visit([&](const auto& args) { return run_subcommand(ctx, args); }, command);
}

}  // namespace ov::connection
