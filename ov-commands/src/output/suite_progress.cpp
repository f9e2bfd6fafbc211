/*
 * Builds the text shown while a suite run is being followed, and the final output once it ends.
 * The caller computes column widths once with progress_widths. It then passes each newer run
 * document to progress_text and waiting_notes, always with the same ShownSet. That set holds the
 * "header" key, one key per try line and finished case, and each note, so repeated calls add only
 * what is new. print_run_result writes either JSON or text for the ended run, and
 * parse_duration_option turns a bad duration into a plain failure that names the option.
 */
#include "ov/commands/output/suite_progress.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ov/commands/arg_readers.hpp"
#include "ov/commands/conversions.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/suite_printers.hpp"
#include "ov/core/json_text.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"

namespace ov::suite {

using output::member;

namespace {

// "{label}#{try as compact JSON}": one key per try line and per finished case line.
std::string progress_key(std::string_view label, const nlohmann::json& item) {
  // For label "login" and try 2 the key is "login#2". A finished case row is keyed by the case's
  // own "try" member in the same way.
  return fmt::format("{}#{}", label, output::json_text(member(item, "try")));
}

// Any non-string value, including a missing member, never matches.
bool is_text(const nlohmann::json& v, std::string_view text) {
  return v.is_string() && v.get_ref<const std::string&>() == text;
}

// The note that stands for why one case waits, or nothing when the case is passed over.
std::optional<std::string> waiting_note(const nlohmann::json& c) {
  const nlohmann::json& waiting = member(c, "waiting");
  const std::string* reason = output::text_member(waiting, "reason");
  if (!reason) return std::nullopt;
  // If any listed runner is "ready" the case is expected to start, so no note is given. Otherwise
  // the note joins every runner's state after "runners:".
  if (*reason == "runners") {
    const nlohmann::json& runners = member(waiting, "runners");
    if (runners.is_array())
      for (const auto& r : runners)
        if (is_text(member(r, "state"), "ready")) return std::nullopt;
    return fmt::format("runners:{}", fmt::join(format_runner_states(runners), ","));
  }
  // A claim without a runner_note is not reported.
  if (*reason == "claimed") {
    const nlohmann::json& note = member(c, "runner_note");
    if (note.is_null()) return std::nullopt;
    return "claimed:" + output::cell_text(note);
  }
  if (*reason == "hook") return "hook:" + output::field_cell(waiting, "message");
  // Reasons with no special form are shown as the bare reason text.
  return *reason;
}

}  // namespace

// Widths are fixed before any row exists, because rows printed on later calls must line up with
// earlier ones. Column 0 fits the longest case label in code points, and column 1 is at least 14.
// With retries on, the TRY column fits "N of N" with N = retries + 1. For retries 2 that is "3 of
// 3", 6 wide.
std::vector<std::size_t> progress_widths(const nlohmann::json& run) {
  const std::vector<std::string> headers = cases_table_headers(run);
  std::vector<std::size_t> widths = output::header_widths(headers);
  const nlohmann::json& cases = member(run, "cases");
  if (cases.is_array())
    for (const auto& c : cases) widths[0] = std::max(widths[0], utf8::count_scalars(case_label(c)));
  widths[1] = std::max<std::size_t>(widths[1], 14);
  if (headers.size() == 6) {
    // Widened the same way as in try_text, so the largest retry count still has a successor.
    const auto tries = static_cast<__int128>(output::integer_of(member(run, "retries"))) + 1;
    const auto text = fmt::format("{} of {}", tries, tries);
    widths[2] = std::max(widths[2], text.size());
  }
  return widths;
}

std::string aligned_line(std::span<const std::string> cells, std::span<const std::size_t> widths) {
  std::string line;
  output::render_table_line(widths, cells, line);
  return line;
}

void progress_header_once(const nlohmann::json& run, ShownSet& shown,
                          std::span<const std::size_t> widths, std::string& text) {
  // insert reports false when the key is already there, so the header appears once per ShownSet,
  // however many calls add lines.
  if (!shown.insert("header").second) return;
  text += aligned_line(cases_table_headers(run), widths);
}

std::string progress_text(const nlohmann::json& run, ShownSet& shown,
                          std::span<const std::size_t> widths) {
  std::string text;
  const nlohmann::json& cases = member(run, "cases");
  if (!cases.is_array()) return text;
  for (const auto& c : cases) {
    const nlohmann::json& tries = member(c, "tries");
    const bool finished = is_text(member(c, "state"), "finished");
    // Most cases of a large run are still waiting: they give nothing and need no label.
    if (!finished && !output::non_empty_array(tries)) continue;
    const std::string label = case_label(c);
    if (tries.is_array()) {
      for (const auto& t : tries) {
        // A try already reported on an earlier call is skipped. The header goes in just before the
        // first new line, so a call with nothing new returns empty text.
        if (!shown.insert(progress_key(label, t)).second) continue;
        progress_header_once(run, shown, widths, text);
        const std::string* message = output::text_member(t, "message");
        text += fmt::format("{} {} (try {}), retrying{}\n", label, run_status_text(t),
                            try_text(t, run), message ? ": " + *message : "");
      }
    }
    // An unfinished case is left for a later call. A finished one gets its table row only once.
    if (!finished || !shown.insert(progress_key(label, c)).second) continue;
    progress_header_once(run, shown, widths, text);
    text += aligned_line(case_row(label, c, case_result_text(c), run), widths);
  }
  return text;
}

// Cases with the same note are merged into one group, whose message comes from the first such
// case's waiting member. Notes go into shown only after the loop, so duplicates within this call
// join a group instead of being dropped. A note shown on an earlier call is never repeated.
std::vector<std::string> waiting_notes(const nlohmann::json& run, ShownSet& shown) {
  // (message, labels) per new note, in the order the notes first occur.
  std::vector<std::string> notes;
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  const nlohmann::json& cases = member(run, "cases");
  if (cases.is_array()) {
    for (const auto& c : cases) {
      auto note = waiting_note(c);
      if (!note || shown.contains(*note)) continue;
      const auto at = std::find(notes.begin(), notes.end(), *note);
      if (at == notes.end()) {
        notes.push_back(std::move(*note));
        groups.push_back({output::field_cell(member(c, "waiting"), "message"), {case_label(c)}});
      } else {
        groups[static_cast<std::size_t>(at - notes.begin())].second.push_back(case_label(c));
      }
    }
  }
  for (auto& note : notes) shown.insert(std::move(note));
  return case_count_texts(groups);
}

Result<nlohmann::json> run_with_files(const nlohmann::json& run,
                                      const std::optional<std::filesystem::path>& junit,
                                      const std::optional<std::filesystem::path>& report,
                                      std::span<const std::filesystem::path> evidence) {
  nlohmann::json copy = run;
  // Members can only be added to an object; a run of another type is printed as it came.
  const bool adds = junit || report || !evidence.empty();
  if (adds && !copy.is_object()) copy = nlohmann::json::object();
  for (const auto& [key, path] : {std::pair{"junit_file", &junit}, std::pair{"report_file", &report}}) {
    if (!*path) continue;
    // Each single path is converted as a one-element span, and its only text is stored under the
    // key.
    TRY_ASSIGN(auto texts, output::paths_to_json(std::span(&**path, 1)));
    copy[key] = std::move(texts[0]);
  }
  if (!evidence.empty()) {
    TRY_ASSIGN(copy["evidence_files"], output::paths_to_json(evidence));
  }
  return copy;
}

std::string wrote_lines(const std::optional<std::filesystem::path>& junit,
                        const std::optional<std::filesystem::path>& report,
                        std::span<const std::filesystem::path> evidence) {
  std::string text;
  if (junit) text += fmt::format("wrote {}\n", file::display_path(*junit));
  if (report) text += fmt::format("wrote {}\n", file::display_path(*report));
  for (const auto& p : evidence) text += fmt::format("wrote {}\n", file::display_path(p));
  return text;
}

// In JSON mode only the JSON goes to standard output, and the summary line goes to the error
// stream. In text mode the case table is left out when progress lines already showed the rows, and
// the summary line always comes last.
Result<void> print_run_result(CommandContext& ctx, const nlohmann::json& run, bool progress_shown,
                              const std::optional<std::filesystem::path>& junit,
                              const std::optional<std::filesystem::path>& report,
                              std::span<const std::filesystem::path> evidence) {
  if (ctx.json) {
    TRY_ASSIGN(const auto copy, run_with_files(run, junit, report, evidence));
    TRY(output::print_json(ctx, copy));
    output::write_err_line(ctx, print_run(run));
    return {};
  }
  std::string text;
  if (!progress_shown) text += print_cases_table(run);
  text += output::print_excluded_tests(run);
  text += wrote_lines(junit, report, evidence);
  if (const auto line = comparison_line(run)) text += *line + "\n";
  text += print_run(run) + "\n";
  return output::write_out(ctx, text);
}

// A failure message reads as the option, the quoted value, then the parser's reason.
Result<duration::Duration> parse_duration_option(std::string_view option, std::string_view value) {
  auto parsed = duration::parse(value);
  if (!parsed)
    return fail_plain(
        fmt::format("{} {}: {}", option, ov::quoted(value), parsed.error().message()));
  return *parsed;
}

}  // namespace ov::suite
