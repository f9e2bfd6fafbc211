/*
 * Dispatches the `test` subcommands and builds the server paths they use. run_family visits the
 * parsed command variant and calls the matching run_subcommand overload. Most overloads fetch JSON
 * through api and hand it to a printer, while try, explore and import-chrome forward to their own
 * handlers. test_path, test_run_path and history_path pass each name or run id through
 * api::path_segment before forming a URL.
 */
#include "ov/commands/cmds/test/tests.hpp"

#include <nlohmann/json.hpp>
#include <variant>
#include <vector>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/test/evidence.hpp"
#include "ov/commands/cmds/test/explore.hpp"
#include "ov/commands/cmds/test/import_chrome.hpp"
#include "ov/commands/cmds/test/try.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/suite_printers.hpp"
#include "ov/commands/output/test_printers.hpp"
#include "ov/commands/output/test_run_text.hpp"
#include "ov/commands/paging.hpp"

namespace ov::test {

namespace {

using nlohmann::json;

// Days the history printer is told about when --days is absent; in that case no days value goes
// into the query.
constexpr std::uint16_t default_history_days = 30;

Result<int> run_subcommand(CommandContext& ctx, const cli::TestList&) {
  // api::list_all is given the collection path and its combined answer is printed as one list.
  TRY_ASSIGN(const auto all, api::list_all(*ctx.transport, "/api/v1/tests"));
  TRY(output::print_test_list(ctx, all));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::TestShow& args) {
  TRY_ASSIGN(const auto path, test_path(args.name));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
  TRY(output::print_test_show(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::TestRuns& args) {
  TRY_ASSIGN(const auto path, test_path(args.name));
  TRY_ASSIGN(auto all, api::list_all(*ctx.transport, path + "/runs"));
  // Unless --all is given, the run items are replaced by filter_results of them. A non-array
  // "items" is treated as an empty list, so it becomes filter_results of nothing.
  if (!args.all && all.is_object()) {
    std::vector<json> runs;
    if (all.is_object() && all["items"].is_array()) runs = all["items"].get<std::vector<json>>();
    all["items"] = filter_results(std::move(runs));
  }
  TRY(output::print_test_runs(ctx, all));
  return 0;
}

// Evidence is downloaded before printing so the saved paths can be listed. JSON mode adds them as
// "evidence_files", and text mode appends them after the run.
Result<int> run_subcommand(CommandContext& ctx, const cli::TestRunShow& args) {
  TRY_ASSIGN(const auto path, test_run_path(args.run));
  TRY_ASSIGN(auto run, api::get(*ctx.transport, path));
  std::vector<std::filesystem::path> saved;
  if (args.evidence) {
    EvidenceFiles files(ctx.cwd / *args.evidence);
    TRY_ASSIGN(saved, download_evidence(ctx, args.run, run, files));
  }
  if (ctx.json) {
    if (args.evidence && run.is_object()) {
      TRY_ASSIGN(run["evidence_files"], output::paths_to_json(saved));
    }
    TRY(output::print_json(ctx, run));
    return 0;
  }
  TRY(output::write_out(ctx, render_run(run) + wrote_lines(saved)));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::TestHistory& args) {
  TRY_ASSIGN(const auto path, history_path(args.name, args.environment, args.days));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
  // The printer gets the test name and the effective day count, e.g. 30 when --days is absent.
  TRY(output::print_test_history(ctx, answer, args.name, args.days.value_or(default_history_days)));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::TestTry& args) {
  return try_file(ctx, args);
}

Result<int> run_subcommand(CommandContext& ctx, const cli::TestExplore& args) {
  return explore_family(ctx, args.command);
}

Result<int> run_subcommand(CommandContext& ctx, const cli::TestImportChrome& args) {
  return import_chrome(ctx, args);
}

}  // namespace

Result<std::string> test_path(std::string_view name) {
  TRY_ASSIGN(const auto segment, api::path_segment(name, "<NAME>"));
  return "/api/v1/tests/" + segment;
}

Result<std::string> test_run_path(std::string_view run) {
  TRY_ASSIGN(const auto segment, api::path_segment(run, "<RUN>"));
  return "/api/v1/test-runs/" + segment;
}

// Days are turned into text only when given. Both optional filters go to api::with_query on
// "<test>/history", e.g. name "login" with --days 7 gives the login history path with days "7".
Result<std::string> history_path(std::string_view name, const std::optional<std::string>& environment,
                         std::optional<std::uint16_t> days) {
  std::optional<std::string> days_text;
  if (days) days_text = std::to_string(*days);
  TRY_ASSIGN(const auto path, test_path(name));
  return api::with_query(path + "/history",
                         {{"environment", environment}, {"days", days_text}});
}

Result<int> run_family(CommandContext& ctx, const cli::TestCommand& command) {
  return std::visit([&](const auto& args) { return run_subcommand(ctx, args); }, command);
}

}  // namespace ov::test
