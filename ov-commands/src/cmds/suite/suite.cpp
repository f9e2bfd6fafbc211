/*
 * Runs the suite command family: run_family visits the parsed subcommand and hands each
 * alternative to its handler, where listing and showing Suites, and starting a run, are handled
 * elsewhere and listing, showing and cancelling runs are handled here. Each handler fetches from
 * the API through the context's transport, prints in JSON or text form, and returns 0; any failure
 * is passed up unchanged through TRY, so nothing is printed after it.
 */
#include "ov/commands/cmds/suite/suite.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/cmds/suite/follow.hpp"
#include "ov/commands/cmds/suite/result_files.hpp"
#include "ov/commands/cmds/suite/run.hpp"
#include "ov/commands/cmds/suite/suites.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/suite_printers.hpp"
#include "ov/commands/output/suite_progress.hpp"
#include "ov/commands/paging.hpp"

namespace ov::suite {

namespace {

Result<int> run_runs(CommandContext& ctx, const cli::SuiteRuns& args) {
  // The lambda is handed over unevaluated, so print_runs_table is only called when print_text asks
  // for it.
  TRY_ASSIGN(const auto all, api::list_all(*ctx.transport, runs_path(args)));
  TRY(output::print_text(ctx, all, [&] { return print_runs_table(all); }));
  return 0;
}

Result<int> run_run_show(CommandContext& ctx, const cli::SuiteRunShow& args) {
  TRY_ASSIGN(const auto path, run_path(args.id));
  TRY_ASSIGN(const auto run, api::get(*ctx.transport, path));
  // The requested files are written before anything is printed, so their paths can appear in the
  // output and a failed write stops the command with nothing shown.
  TRY_ASSIGN(const auto written,
             write_outputs(ctx, run, args.id, args.junit, args.report, args.evidence));
  if (ctx.json) {
    TRY_ASSIGN(const auto copy,
               run_with_files(run, written.junit, written.report, written.evidence));
    TRY(output::print_json(ctx, copy));
    return 0;
  }
  const std::string text =
      print_run_show(run) + wrote_lines(written.junit, written.report, written.evidence);
  TRY(output::write_out(ctx, text));
  return 0;
}

Result<int> run_cancel(CommandContext& ctx, const cli::SuiteCancel& args) {
  TRY_ASSIGN(const auto path, run_path(args.id));
  // The cancel request carries an empty JSON object as its body.
  TRY_ASSIGN(const auto run,
             api::post(*ctx.transport, path + "/cancel", nlohmann::json::object()));
  TRY(output::print_suite_cancel(ctx, run));
  return 0;
}

}  // namespace

// Each filter goes to its own query key; the label option is sent as ref.
std::string runs_path(const cli::SuiteRuns& args) {
  return api::with_query("/api/v1/suite-runs", {{"suite", args.suite},
                                                {"state", args.state},
                                                {"result", args.result},
                                                {"ref", args.label},
                                                {"environment", args.environment}});
}

// The last branch takes every alternative not named above, so a new kind of subcommand added to
// SuiteCommand reaches run_cancel unless it gets a branch of its own.
Result<int> run_family(CommandContext& ctx, const cli::SuiteCommand& command) {
  return std::visit(
      [&](const auto& args) -> Result<int> {
        using T = std::decay_t<decltype(args)>;
        if constexpr (std::is_same_v<T, cli::SuiteList>) {
          return run_list(ctx);
        } else if constexpr (std::is_same_v<T, cli::SuiteShow>) {
          return run_show(ctx, args.name);
        } else if constexpr (std::is_same_v<T, cli::SuiteRun>) {
          return run(ctx, *args.args);
        } else if constexpr (std::is_same_v<T, cli::SuiteRuns>) {
          return run_runs(ctx, args);
        } else if constexpr (std::is_same_v<T, cli::SuiteRunShow>) {
          return run_run_show(ctx, args);
        } else {
          return run_cancel(ctx, args);
        }
      },
      command);
}

}  // namespace ov::suite
