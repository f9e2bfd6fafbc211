/*
 * Runs the monitor subcommands against the server's monitor API. run_family uses std::visit to
 * send each parsed alternative to its own run_subcommand overload, which calls the transport and
 * hands the answer to a printer. list fetches every page with the filters as the query, show reads
 * one monitor, and run posts to that monitor's runs path.
 */
#include "ov/commands/cmds/monitor/monitors.hpp"

#include <nlohmann/json.hpp>
#include <variant>

#include "ov/commands/api.hpp"
#include "ov/commands/output/test_printers.hpp"
#include "ov/commands/paging.hpp"

namespace ov::monitor {

namespace {

using nlohmann::json;

constexpr std::string_view monitors = "/api/v1/monitors";

Result<int> run_subcommand(CommandContext& ctx, const cli::MonitorList& args) {
  const std::string path =
      api::with_query(monitors, {{"status", args.status}, {"test", args.test}});
  TRY_ASSIGN(const auto all, api::list_all(*ctx.transport, path));
  TRY(output::print_monitor_list(ctx, all));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::MonitorShow& args) {
  TRY_ASSIGN(const auto path, monitor_path(args.name));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
  TRY(output::print_monitor_show(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::MonitorRun& args) {
  json body = json::object();
  if (args.runner) body["runner"] = *args.runner;
  TRY_ASSIGN(const auto path, monitor_path(args.name));
  TRY_ASSIGN(const auto answer, api::post(*ctx.transport, path + "/runs", std::move(body)));
  TRY(output::print_monitor_runs(ctx, answer));
  return run_exit_code(answer);
}

}  // namespace

Result<std::string> monitor_path(std::string_view name) {
  TRY_ASSIGN(const auto segment, api::path_segment(name, "<NAME>"));
  return std::string(monitors) + "/" + segment;
}

// An answer that is not an object with an items array also gives 3. For example, two runs where
// the second maps to a nonzero code give 3.
int run_exit_code(const json& answer) {
  const auto items = answer.is_object() ? answer.find("items") : answer.end();
  if (items == answer.end() || !items->is_array()) return 3;
  for (const auto& run : *items)
    if (test::exit_code_for_result(run) != 0) return 3;
  return 0;
}

Result<int> run_family(CommandContext& ctx, const cli::MonitorCommand& command) {
  return std::visit([&](const auto& args) { return run_subcommand(ctx, args); }, command);
}

}  // namespace ov::monitor
