/*
 * Renders suite run documents as text: the one-line summary, the case tables for a run and for run
 * show, the comparison line, and the directory layout for downloaded evidence. Helpers read
 * members through member and field_cell. The ones here fall back to "-" or a fixed word when a
 * member is missing or of another type. has_retries decides whether a TRY column exists, and both
 * cases_table_headers and case_row consult it so the headers and cells stay in step.
 * evidence_targets maps each failed try to a path of a test directory, an optional case directory
 * and an optional try directory.
 */
#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>

#include "ov/commands/arg_readers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/suite_printers.hpp"
#include "ov/core/names.hpp"
#include "ov/core/value_text.hpp"

namespace ov::suite {

using output::field_cell;
using output::member;

namespace {

// Only an exact integer of at least 1 counts, so a missing or zero retries member leaves the TRY
// column out.
bool has_retries(const nlohmann::json& run) {
  const auto r = output::exact_int64(member(run, "retries"));
  return r && *r >= 1;
}

// 1234 ms gives "1.2s". A missing or non-integer value gives "-".
std::string duration_text(const nlohmann::json& item) {
  const auto ms = output::exact_int64(member(item, "duration_ms"));
  return ms ? fmt::format("{:.1f}s", static_cast<double>(*ms) / 1000.0) : "-";
}

// The item's own message wins, then the waiting message, then "-".
std::string message_text(const nlohmann::json& item) {
  const nlohmann::json& m = member(item, "message");
  if (m.is_string()) return m.get<std::string>();
  const nlohmann::json& w = member(member(item, "waiting"), "message");
  return w.is_string() ? w.get<std::string>() : "-";
}

bool is_text(const nlohmann::json& v, std::string_view text) {
  return v.is_string() && v.get_ref<const std::string&>() == text;
}

}  // namespace

// A run whose counts are cases 5, passed 3 and failed 1, with 4 cases finished and the run not
// finished, gives "5 case(s), 3 passed, 1 failed, 1 not ended". Zero or missing counts are
// omitted.
std::string counts_text(const nlohmann::json& run) {
  const nlohmann::json& counts = member(run, "counts");
  const std::int64_t cases = output::integer_of(member(counts, "cases"));
  std::vector<std::string> parts = {fmt::format("{} case(s)", cases)};
  for (std::string_view key :
       {"passed", "flaky", "failed", "error", "cancelled", "unknown", "quarantined"}) {
    const auto n = output::exact_int64(member(counts, key));
    if (n && *n >= 1) parts.push_back(fmt::format("{} {}", *n, key));
  }
  const nlohmann::json& case_list = member(run, "cases");
  if (case_list.is_array() && !is_text(member(run, "state"), "finished")) {
    std::int64_t finished = 0;
    for (const auto& c : case_list)
      if (is_text(member(c, "state"), "finished")) ++finished;
    // Clamped at 0 so that a cases count below the finished tally never prints a negative number.
    parts.push_back(fmt::format("{} not ended", std::max<std::int64_t>(cases - finished, 0)));
  }
  const nlohmann::json& excluded = member(run, "excluded");
  if (output::non_empty_array(excluded))
    parts.push_back(fmt::format("{} excluded", excluded.size()));
  return fmt::format("{}", fmt::join(parts, ", "));
}

// A non-empty variant is added to the test name as a note. A setup or teardown phase is put in
// front as a bracketed tag.
std::string case_label(const nlohmann::json& c) {
  const nlohmann::json& variant = member(c, "variant");
  const bool noted = variant.is_string() && !variant.get_ref<const std::string&>().empty();
  std::string label =
      text::with_paren_note(output::text_of(member(c, "test")),
                            noted ? std::optional(variant.get<std::string>()) : std::nullopt);
  const nlohmann::json& phase = member(c, "phase");
  if (is_text(phase, "teardown")) return "[teardown] " + label;
  if (is_text(phase, "setup")) return "[setup] " + label;
  return label;
}

// Marks follow the status in parentheses, flaky before quarantined, for example the status then "
// (flaky, quarantined)".
std::string case_result_text(const nlohmann::json& c) {
  std::vector<std::string_view> marks;
  if (output::is_true(member(c, "flaky"))) marks.push_back("flaky");
  if (output::is_true(member(c, "quarantined"))) marks.push_back("quarantined");
  const std::string status = run_status_text(c);
  if (marks.empty()) return status;
  return fmt::format("{} ({})", status, fmt::join(marks, ", "));
}

// An item without an exact try number counts as try 1.
std::string try_text(const nlohmann::json& item, const nlohmann::json& run) {
  const std::int64_t number = output::exact_int64(member(item, "try")).value_or(1);
  const std::int64_t retries = output::integer_of(member(run, "retries"));
  // Widened so that the largest retry count still gives its successor.
  return fmt::format("{} of {}", number, static_cast<__int128>(retries) + 1);
}

// The context list always starts with the suite name, or "tests", and the revision. It then adds
// scheduled, a source kind other than revision marked unreviewed, the environment and the ref, in
// that order.
std::string print_run(const nlohmann::json& run) {
  std::vector<std::string> context;
  const nlohmann::json& suite = member(run, "suite");
  context.push_back(suite.is_string() ? "suite " + suite.get<std::string>() : "tests");
  context.push_back("r" + field_cell(run, "/source/revision"));
  if (is_text(member(run, "trigger"), "schedule")) context.emplace_back("scheduled");
  if (!is_text(member(member(run, "source"), "kind"), "revision"))
    context.push_back(field_cell(run, "/source/kind") + " (unreviewed)");
  for (auto [key, format] :
       {std::pair{"environment", "environment {}"}, std::pair{"ref", "ref {}"}}) {
    const nlohmann::json& v = member(run, key);
    // fmt::runtime is needed because the format string comes from a loop variable and not a
    // literal.
    if (v.is_string()) context.push_back(fmt::format(fmt::runtime(format), v.get<std::string>()));
  }
  return fmt::format("{} suite run {} ({}): {}", run_status_text(run), field_cell(run, "id"),
                     fmt::join(context, ", "), counts_text(run));
}

std::vector<std::string> cases_table_headers(const nlohmann::json& run) {
  if (has_retries(run)) return {"TEST", "RESULT", "TRY", "RUNNER", "DURATION", "MESSAGE"};
  return {"TEST", "RESULT", "RUNNER", "DURATION", "MESSAGE"};
}

// The cell order must match cases_table_headers: TRY is added under exactly the same has_retries
// test.
output::Row case_row(std::string_view label, const nlohmann::json& item, std::string_view result,
                     const nlohmann::json& run) {
  output::Row row = {std::string(label), std::string(result)};
  if (has_retries(run)) row.push_back(try_text(item, run));
  row.push_back(field_cell(item, "/runner/name"));
  row.push_back(duration_text(item));
  row.push_back(message_text(item));
  return row;
}

// Each earlier try gets its own row with its plain status, and the final row carries the case's
// flaky and quarantined marks.
std::vector<output::Row> print_tries(const nlohmann::json& c, const nlohmann::json& run) {
  std::vector<output::Row> rows;
  const std::string label = case_label(c);
  const nlohmann::json& tries = member(c, "tries");
  if (tries.is_array())
    for (const auto& t : tries) rows.push_back(case_row(label, t, run_status_text(t), run));
  rows.push_back(case_row(label, c, case_result_text(c), run));
  return rows;
}

std::vector<output::Row> case_rows(const nlohmann::json& run) {
  std::vector<output::Row> rows;
  const nlohmann::json& cases = member(run, "cases");
  if (cases.is_array())
    for (const auto& c : cases)
      for (auto& row : print_tries(c, run)) rows.push_back(std::move(row));
  return rows;
}

std::string print_cases_table(const nlohmann::json& run) {
  return output::render_table(cases_table_headers(run), case_rows(run));
}

std::string join_string_list(const nlohmann::json& object, std::string_view key) {
  const auto texts = output::collect_json_strings(member(object, key));
  if (texts.empty()) return "-";
  return fmt::format("{}", fmt::join(texts, ", "));
}

// Nothing is printed unless compared_with is an object. An empty list shows as "-".
std::optional<std::string> comparison_line(const nlohmann::json& run) {
  const nlohmann::json& with = member(run, "compared_with");
  if (!with.is_object()) return std::nullopt;
  const nlohmann::json& earlier = member(with, "run");
  return fmt::format("compared with suite run {}: new failures: {}; fixed: {}; still failing: {}",
                     earlier.is_string() ? earlier.get<std::string>() : "-",
                     join_string_list(with, "new_failures"), join_string_list(with, "fixed"),
                     join_string_list(with, "still_failing"));
}

// The nine cells are in the order of the run show table headers.
output::Row run_show_row(std::string_view label, const nlohmann::json& run,
                         const nlohmann::json& item, std::string_view state,
                         std::string_view result) {
  return {std::string(label),           std::string(state),
          std::string(result),          try_text(item, run),
          field_cell(item, "/runner/name"), field_cell(item, "attempt"),
          field_cell(item, "duration_ms"),  field_cell(item, "test_run"),
          message_text(item)};
}

std::string print_run_show(const nlohmann::json& run) {
  const auto max_parallel = output::exact_int64(member(run, "max_parallel"));
  const nlohmann::json& trigger = member(run, "trigger");
  const std::vector<output::KeyValueLine> block = {
      {"run", field_cell(run, "id")},
      {"suite", field_cell(run, "suite")},
      {"state", field_cell(run, "state")},
      {"result", field_cell(run, "result")},
      {"environment", field_cell(run, "environment")},
      {"params", field_cell(run, "params")},
      {"retries", field_cell(run, "retries")},
      {"max parallel", max_parallel ? std::to_string(*max_parallel) : "no limit"},
      {"fail fast", field_cell(run, "fail_fast")},
      {"evidence", field_cell(run, "evidence")},
      {"source", field_cell(run, "/source/kind")},
      {"revision", field_cell(run, "/source/revision")},
      {"ref", field_cell(run, "ref")},
      {"trigger", trigger.is_string() ? trigger.get<std::string>() : "manual"},
      {"by", run_trigger_text(run)},
      {"created", output::time_cell(run, "created_at")},
      {"finished", output::time_cell(run, "finished_at")},
      {"counts", counts_text(run)},
  };
  std::string out = output::render_key_values(block);
  if (output::non_empty_array(member(member(run, "source"), "files")))
    out += fmt::format("files: {}\n", field_cell(run, "/source/files"));
  out += '\n';

  std::vector<output::Row> rows;
  const nlohmann::json& cases = member(run, "cases");
  if (cases.is_array()) {
    for (const auto& c : cases) {
      const std::string label = case_label(c);
      const nlohmann::json& tries = member(c, "tries");
      if (tries.is_array())
        for (const auto& t : tries)
          rows.push_back(run_show_row(label, run, t, "finished", run_status_text(t)));
      // A case with a null result has not ended, so its RESULT cell shows "-". Its earlier tries
      // are always shown as finished.
      const bool ended = !member(c, "result").is_null();
      rows.push_back(run_show_row(label, run, c, field_cell(c, "state"),
                                  ended ? case_result_text(c) : "-"));
    }
  }
  out += output::render_table(
      {"TEST", "STATE", "RESULT", "TRY", "RUNNER", "ATTEMPT", "MS", "RUN", "MESSAGE"}, rows);
  out += output::print_excluded_tests(run);
  if (const auto line = comparison_line(run)) out += *line + "\n";
  return out;
}

// The variant is used, or the case name when the variant is missing or empty. Only its first 64
// bytes are kept, and each byte that is not a plain name byte becomes '_'. An empty result, "." or
// ".." would not name a separate directory, so position gives "case-{position}" instead.
std::string case_directory_name(const nlohmann::json& c, std::size_t position) {
  // A directory name is at most 255 bytes; this leaves room for a "-{n}" of its own.
  constexpr std::size_t longest = 64;
  const std::string* name = output::text_member(c, "variant");
  if (!name || name->empty()) name = output::text_member(c, "case");
  std::string segment;
  if (name) {
    for (const char byte : std::string_view(*name).substr(0, longest))
      segment.push_back(file::is_plain_name_byte(byte) ? byte : '_');
  }
  if (segment.empty() || segment == "." || segment == "..")
    return fmt::format("case-{}", position);
  return segment;
}

// A case directory is added only when two or more cases share a test directory, and a try
// directory only when a case has two or more failed tries. A lone failing case of test "login"
// gets just "login". Two "login" cases with variants "fast" and "slow" get "login/fast" and
// "login/slow".
std::vector<EvidenceTarget> evidence_targets(const nlohmann::json& run) {
  std::vector<EvidenceTarget> targets;
  const nlohmann::json& cases = member(run, "cases");
  if (!cases.is_array()) return targets;
  // The test name becomes a directory below the user's: only a valid Test name may, so that a
  // hostile answer cannot write outside it.
  const auto test_dir_of = [](const nlohmann::json& c) {
    const std::string* test = output::text_member(c, "test");
    return test && types::is_valid_name(types::SpecKind::Test, *test) ? *test : "case";
  };
  std::map<std::string, std::size_t> cases_of_dir;
  // Counting all cases first means the choice to add a case directory is already known for the
  // first case of each test.
  for (const auto& c : cases) ++cases_of_dir[test_dir_of(c)];
  std::map<std::string, std::size_t> seen_of_dir;
  for (const auto& c : cases) {
    std::string dir = test_dir_of(c);
    // Positions start at 1 and are counted separately per test directory.
    const std::size_t position = ++seen_of_dir[dir];
    std::optional<std::string> case_dir;
    if (cases_of_dir[dir] >= 2) case_dir = case_directory_name(c, position);
    std::vector<std::pair<std::int64_t, std::string>> taken;
    std::size_t next = 0;
    const nlohmann::json& tries = member(c, "tries");
    while (auto t = next_failed_try(tries, next)) taken.push_back(std::move(*t));
    // The case itself is wrapped as a one-item array, so its final attempt is checked by the same
    // next_failed_try as the earlier tries.
    const nlohmann::json self = nlohmann::json::array({c});
    next = 0;
    if (auto t = next_failed_try(self, next)) taken.push_back(std::move(*t));
    for (auto& [number, test_run] : taken) {
      std::optional<std::string> try_dir;
      if (taken.size() >= 2) try_dir = fmt::format("try-{}", number);
      targets.push_back({dir, case_dir, std::move(try_dir), std::move(test_run)});
    }
  }
  return targets;
}

}  // namespace ov::suite

namespace ov::output {

// A cancelled run prints as JSON, or as the case table followed by the summary line.
Result<void> print_suite_cancel(CommandContext& ctx, const nlohmann::json& run) {
  if (ctx.json) return print_json(ctx, run);
  return write_out(ctx,
                   fmt::format("{}\n{}\n", suite::print_cases_table(run), suite::print_run(run)));
}

}  // namespace ov::output
