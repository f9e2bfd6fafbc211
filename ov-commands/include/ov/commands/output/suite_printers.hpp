#pragma once
// Printers of suites, runners and the plug-in catalog, and the row builders and text pieces of
// the suite and runner tables.

#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ov/commands/context.hpp"
#include "ov/commands/output/family_helpers.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/core/error.hpp"
#include "ov/core/kinds.hpp"

namespace ov::output {

// `catalog search`: the list table of the plug-ins found.
Result<void> print_catalog_search(CommandContext& ctx, const nlohmann::json& answer);

// `catalog show`: the block, the option table and the sample of one plug-in.
Result<void> print_catalog_show(CommandContext& ctx, const nlohmann::json& answer,
                                types::AgentKind kind, std::string_view version);

// The option rows of a schema's "properties", in key order.
std::vector<Row> collect_catalog_option_rows(const nlohmann::json& properties,
                                             const std::set<std::string>& required);

// OPTION, TYPE, REQUIRED, DEFAULT, DESCRIPTION of one option.
Row catalog_option_row(std::string_view name, const nlohmann::json& option,
                       const std::set<std::string>& required);

// `suite run --no-wait`: the run's block and the command that shows it.
Result<void> print_suite_run_started(CommandContext& ctx, const nlohmann::json& answer,
                                     std::string_view run_id);

// The eleven cells of one run of `suite runs`.
Row suite_run_row(const nlohmann::json& run);

// "excluded: {test} ({reason})\n" per element of the run's "excluded".
std::string print_excluded_tests(const nlohmann::json& run);

// The paths as a JSON array of strings; a path that is not valid UTF-8 is an error.
Result<nlohmann::json> paths_to_json(std::span<const std::filesystem::path> paths);

// Appends a deep copy of each value.
void clone_json_values(std::span<const nlohmann::json* const> values,
                       std::vector<nlohmann::json>& out);

// `suite cancel`: the cases table and the summary line of the cancelled run.
Result<void> print_suite_cancel(CommandContext& ctx, const nlohmann::json& run);

// `runner list`: the runner table of the answer's "items", grouped by a label when given.
Result<void> print_runner_list(CommandContext& ctx, const nlohmann::json& answer,
                               const std::optional<std::string>& label_key);

// The sort key (group text) and cells of one runner.
runner::GroupedRow runner_table_row(const nlohmann::json& runner,
                                    const std::optional<std::string>& label_key);

// `runner drain`.
Result<void> print_runner_drain(CommandContext& ctx, const nlohmann::json& answer,
                                std::string_view name);

}  // namespace ov::output

namespace ov::suite {

// The runs table of `suite runs`.
std::string print_runs_table(const nlohmann::json& answer);

// The run's "result", else its "state", else "-".
std::string run_status_text(const nlohmann::json& run);

// Who or what started the run: the requester's display name, "schedule" or "-".
std::string run_trigger_text(const nlohmann::json& run);

// The test (with its variant and phase) a case stands for.
std::string case_label(const nlohmann::json& c);

// The case's status text, with "(flaky, quarantined)" marks.
std::string case_result_text(const nlohmann::json& c);

// "{try} of {retries + 1}".
std::string try_text(const nlohmann::json& item, const nlohmann::json& run);

// "{status} suite run {id} ({context}): {counts}", without a line end.
std::string print_run(const nlohmann::json& run);

// TEST, RESULT, [TRY,] RUNNER, DURATION, MESSAGE; TRY only for a run with retries.
std::vector<std::string> cases_table_headers(const nlohmann::json& run);

// The cells of one row of the cases table.
output::Row case_row(std::string_view label, const nlohmann::json& item, std::string_view result,
                     const nlohmann::json& run);

// The rows of one case: one per try, then the case's own.
std::vector<output::Row> print_tries(const nlohmann::json& c, const nlohmann::json& run);

// Every row of the cases table, case after case.
std::vector<output::Row> case_rows(const nlohmann::json& run);

// The cases table of a run.
std::string print_cases_table(const nlohmann::json& run);

// The count parts of the summary line joined with ", " ("{n} case(s), {n} passed, ...").
std::string counts_text(const nlohmann::json& run);

// The text elements of the member's list joined with ", "; "-" when there are none.
std::string join_string_list(const nlohmann::json& object, std::string_view key);

// "compared with suite run {run}: new failures: ...; fixed: ...; still failing: ..." when the
// run has a "compared_with" object; no line end.
std::optional<std::string> comparison_line(const nlohmann::json& run);

// The nine cells of one row of the run-show table.
output::Row run_show_row(std::string_view label, const nlohmann::json& run,
                         const nlohmann::json& item, std::string_view state,
                         std::string_view result);

// The text of `suite run-show`: the run's block, its files, the table of cases and tries, the
// excluded tests and the comparison line.
std::string print_run_show(const nlohmann::json& run);

// One test run whose evidence is downloaded: DIR/{test_dir}[/{case_dir}][/{try_dir}].
struct EvidenceTarget {
  std::string test_dir;                 // the case's test name, or "case"
  std::optional<std::string> case_dir;  // the case's own, when the run has several of the test
  std::optional<std::string> try_dir;   // "try-{n}" when a case has several failed tries
  std::string test_run;
  bool operator==(const EvidenceTarget&) const = default;
};

// The failed tries (results "failed", "error", "unknown" with a non-empty "test_run" text) of
// every case, the case's earlier tries first and the case itself last. A test name that could
// climb out of the evidence directory is not used as a directory: such a case goes under "case".
// The cases of a test directory that several cases of the run share (a test run in a matrix)
// each get a directory of their own below it, named by case_directory_name.
std::vector<EvidenceTarget> evidence_targets(const nlohmann::json& run);

// The directory of the case at `position` (from 1) among the run's cases of its test: its
// "variant" text, else its "case" text, as one plain path segment: every byte but ASCII letters,
// digits, "_", "." and "-" becomes "_", and the segment is cut to 64 bytes. A case without such
// a name, or whose name gives "." or "..", is "case-{position}". Two cases whose names give one
// segment are told apart where the files are written ("{segment}-2").
std::string case_directory_name(const nlohmann::json& c, std::size_t position);

// "{runner name}={state}" per runner-state object.
std::vector<std::string> format_runner_states(const nlohmann::json& states);

// One TEST, ENTRY, OWNER, PATH row per (Test file, entry text) pair.
std::vector<output::Row> test_file_rows(
    std::span<const std::pair<nlohmann::json, std::string>> matched);

// "{name}=[{values}]" per entry of a Suite's matrix, in key order, each value as people type it.
std::vector<std::string> format_matrix_entries(
    const std::map<std::string, std::vector<nlohmann::json>>& matrix);

}  // namespace ov::suite

namespace ov::runner {

// The runner table text; rows sorted by group (label value, "-" last) and then by their cells.
std::string print_list(const nlohmann::json& items, const std::optional<std::string>& label_key);

// The cells of the runner table.
std::string online_cell(const nlohmann::json& runner);
std::string api_cell(const nlohmann::json& runner);
std::string browser_cell(const nlohmann::json& runner);  // CASES
std::string cases_cell(const nlohmann::json& runner);    // DESKTOP
std::string desktop_cell(const nlohmann::json& runner);  // TRUST
std::string drain_cell(const nlohmann::json& runner);

// The key-value block of `runner show`.
std::string show_block(const nlohmann::json& runner);

}  // namespace ov::runner
