/*
 * Sends a connection's Grafana Cloud requests: reading its setup, posting a discovery request, a
 * manage action and an export. Setup, manage and export go below the connection's "/grafana-cloud"
 * path from cloud_path, while discovery posts to one fixed path and takes its JSON from a file or
 * from standard input. cloud_export_body turns the export flags into the request body, and
 * cloud_export_message turns the answer into the next-step text.
 */
#include "ov/commands/cmds/connection/grafana_cloud.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/input.hpp"
#include "ov/commands/output/connection_printers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/core/json_read.hpp"

namespace ov::connection {

namespace {

Result<std::string> cloud_path(std::string_view connection) {
  TRY_ASSIGN(const auto path, connection_path(connection));
  return path + "/grafana-cloud";
}

// The discovery request from standard input: one JSON value, every failure the one message.
Result<nlohmann::json> discovery_from_stdin(CommandContext& ctx) {
  std::optional<nlohmann::json> value;
  // Absent input, a failed read and text that is not JSON all leave value empty.
  if (ctx.in) {
    if (auto text = lib::read_to_end(*ctx.in)) {
      if (auto parsed = json::value_from_bytes(*text)) value = std::move(*parsed);
    }
  }
  if (!value) return fail_plain("expected Cloud discovery JSON on stdin");
  return std::move(*value);
}

}  // namespace

Result<nlohmann::json> cloud_export_body(const ConnectionCloudExport& args) {
  auto labels = nlohmann::json::object();
  // Each label is split at its first '=', so "a=b=c" gives key "a" and value "b=c", and "=x" gives
  // an empty key; a repeated key keeps its last value.
  for (const auto& label : args.labels) {
    const auto eq = label.find('=');
    // A label without '=' fails the whole body as a usage error, before any request is sent.
    if (eq == std::string::npos)
      return fail_usage(fmt::format("--label {}: expected KEY=VALUE", label));
    labels[label.substr(0, eq)] = label.substr(eq + 1);
  }
  // change_set_id is JSON null when no change set was given; the other flags are copied as they
  // are.
  return nlohmann::json{
      {"layer_path", args.layer_path},
      {"signal", args.signal},
      {"change_set_id", args.change_set ? nlohmann::json(*args.change_set) : nlohmann::json()},
      {"measurements", args.measurements},
      {"inputs", args.inputs},
      {"labels", std::move(labels)},
      {"min_assurance", args.min_assurance},
  };
}

std::string cloud_export_message(const nlohmann::json& answer) {
  const auto* step = output::text_member(answer, "step");
  // Only the step "writer" names the Secret from the "secret" field; any other or missing step
  // names the Route from the "route" field.
  const std::string name = step != nullptr && *step == "writer"
                               ? "writer Secret " + output::field_cell(answer, "secret")
                               : "Route " + output::field_cell(answer, "route");
  return fmt::format(
      "drafted the {} in change set {}; merge it, then run cloud-export again for the next step",
      name, output::field_cell(answer, "change_set_id"));
}

Result<int> run_subcommand(CommandContext& ctx, const ConnectionCloudSetup& args) {
  TRY_ASSIGN(const auto path, cloud_path(args.connection));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
  TRY(output::print_json_document(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ConnectionCloudDiscover& args) {
  nlohmann::json request;
  // Only the one-character argument means standard input; "./-" is a file.
  if (args.file.native() == "-") {
    TRY_ASSIGN(request, discovery_from_stdin(ctx));
  } else {
    TRY_ASSIGN(request, file::read_json_file(ctx.cwd / args.file));
  }
  // Discovery is not tied to a connection, so the request goes to one fixed path.
  TRY_ASSIGN(
      const auto answer,
      api::post(*ctx.transport, "/api/v1/connections/grafana-cloud/discover", std::move(request)));
  TRY(output::print_json_document(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ConnectionCloudManage& args) {
  TRY_ASSIGN(const auto path, cloud_path(args.connection));
  // The body holds only the action, and the confirmation echoes it: action "enable" prints
  // "enable: done".
  TRY_ASSIGN(const auto answer, api::post(*ctx.transport, path + "/manage",
                                          nlohmann::json{{"action", args.action}}, api::unread));
  TRY(output::print_done(ctx, fmt::format("{}: done", args.action), answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ConnectionCloudExport& args) {
  // The body is built before the path, so a bad --label is reported before the connection argument
  // is checked.
  TRY_ASSIGN(auto body, cloud_export_body(args));
  TRY_ASSIGN(const auto path, cloud_path(args.connection));
  TRY_ASSIGN(const auto answer, api::post(*ctx.transport, path + "/export", std::move(body)));
  TRY(output::print_done(ctx, cloud_export_message(answer), answer));
  return 0;
}

}  // namespace ov::connection
