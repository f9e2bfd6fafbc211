/*
 * Runs the `hosts` and `host` commands against the server's HTTP API. run_host sends each parsed
 * host subcommand to its own run_subcommand overload through std::visit. That overload builds the
 * request path, calls ctx.transport and passes the answer to a printer. `hosts` first checks the
 * selector locally, then reads the list and prints it. Any failure while building the path, in the
 * request or in printing returns early through TRY; success returns exit code 0.
 */
#include "ov/commands/cmds/fleet/hosts.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/output/fleet_printers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/paging.hpp"
#include "ov/core/quote.hpp"

namespace ov::fleet {

namespace {

// Makes two GETs: the host record, then the files of the latest spec revision that match this
// host. With --json, both answers are printed as one object with "host" and "files" keys.
Result<int> run_subcommand(CommandContext& ctx, const cli::HostShow& args) {
  TRY_ASSIGN(const auto path, host_path(args.host));
  TRY_ASSIGN(auto host, api::get(*ctx.transport, path));
  TRY_ASSIGN(auto files, api::get(*ctx.transport, matching_files_path(args.host)));
  if (ctx.json) {
    TRY(output::print_json(ctx,
                           nlohmann::json{{"files", std::move(files)}, {"host", std::move(host)}}));
  } else {
    TRY(output::print_host_show(ctx, host, files));
  }
  return 0;
}

// The labels are checked before the path is built or any request is sent, so one malformed label
// sends nothing to the server.
Result<int> run_subcommand(CommandContext& ctx, const cli::HostLabel& args) {
  TRY_ASSIGN(auto edits, label_edits(args.labels));
  TRY_ASSIGN(const auto path, host_path(args.host));
  TRY_ASSIGN(const auto answer, api::patch(*ctx.transport, path,
                                           nlohmann::json{{"manual_labels", std::move(edits)}}));
  TRY(output::print_host_labels(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::HostForget& args) {
  TRY_ASSIGN(const auto path, host_path(args.host));
  TRY(api::delete_(*ctx.transport, path, api::unread));
  TRY(print_message(ctx, fmt::format("forgot host {}", args.host)));
  return 0;
}

// team starts as JSON null and becomes the team slug only when --team is given without --none. For
// example, `--team ops` sends {"owner":"ops",…}, while `--none` sends {"owner":null,…}.
Result<int> run_subcommand(CommandContext& ctx, const cli::HostOwner& args) {
  nlohmann::json team = nullptr;
  if (!args.none && args.team) team = *args.team;
  TRY_ASSIGN(const auto answer,
             api::post(*ctx.transport, "/api/v1/hosts/owner",
                       nlohmann::json{{"owner", std::move(team)}, {"selector", args.selector}}));
  TRY(output::print_host_owner_changed(ctx, answer));
  return 0;
}

// The availability goes out as typed; the parser has already limited it to availability_values().
Result<int> run_subcommand(CommandContext& ctx, const cli::HostSetAvailability& args) {
  TRY_ASSIGN(const auto path, host_path(args.host));
  TRY_ASSIGN(const auto answer, api::patch(*ctx.transport, path,
                                           nlohmann::json{{"availability", args.availability}}));
  TRY(output::print_host_availability(ctx, answer));
  return 0;
}

}  // namespace

std::string hosts_list_path(const cli::HostsArgs& args) {
  return api::with_query("/api/v1/hosts",
                         {{"selector", args.selector}, {"kind", args.kind}, {"sort", args.sort}});
}

// The host becomes one path segment through api::path_segment, which can refuse it; a refusal is
// returned before any request is made.
Result<std::string> host_path(std::string_view host) {
  TRY_ASSIGN(const auto segment, api::path_segment(host, "<HOST>"));
  return "/api/v1/hosts/" + segment;
}

std::string matching_files_path(std::string_view host) {
  return api::with_query("/api/v1/spec/revisions/latest/files",
                         {{"matches_host", std::string(host)}});
}

// Splits each label at its first '='. For example, ["env=prod", "a=b=c", "tier-"] gives
// {"env":"prod","a":"b=c","tier":null}, where null removes the label. A key that repeats keeps its
// last value. A label with neither form, such as "x", fails the whole edit.
Result<nlohmann::json> label_edits(const std::vector<std::string>& labels) {
  nlohmann::json edits = nlohmann::json::object();
  for (const auto& label : labels) {
    if (const auto eq = label.find('='); eq != std::string::npos) {
      edits[label.substr(0, eq)] = label.substr(eq + 1);
    } else if (label.ends_with('-')) {
      edits[label.substr(0, label.size() - 1)] = nullptr;
    } else {
      return fail_usage(fmt::format("expected KEY=VALUE or KEY-, got {}", ov::quoted(label)));
    }
  }
  return edits;
}

Result<int> run_hosts(CommandContext& ctx, const cli::HostsArgs& args) {
  // The selector is parsed only as a check; the query carries the text as typed.
  if (args.selector) TRY(selector::parse_selector_arg(*args.selector));
  TRY_ASSIGN(const auto all, api::list_all(*ctx.transport, hosts_list_path(args)));
  TRY(output::print_hosts_list(ctx, all));
  return 0;
}

// Each HostCommand alternative needs a matching run_subcommand overload in the anonymous
// namespace, or this visit does not compile.
Result<int> run_host(CommandContext& ctx, const cli::HostCommand& command) {
  return std::visit([&](const auto& args) { return run_subcommand(ctx, args); }, command);
}

}  // namespace ov::fleet
