/*
 * Formats answers about revisions and change sets: the revision log, change set lists and detail,
 * confirmations for submit, validate, revert, review and merge, validation results, impact and
 * explain output. The printers taking ctx write the raw answer as JSON when ctx.json is set.
 * Otherwise most build text from row builders (log_row, changeset_row), key/value blocks and
 * diagnostic lines, then call write_out once. print_changeset_show and provenance_rows return
 * values for their callers to print or extend. A small ov::preview helper turns an Overlay into
 * path/content JSON entries.
 */
#include "ov/commands/output/changeset_printers.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <set>

#include "ov/commands/cmds/preview/explain_entries.hpp"
#include "ov/commands/output/diagnostic_lines.hpp"
#include "ov/commands/output/impact_summary.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/workcopy/paths.hpp"

namespace ov::output {

namespace {

// These columns are applied to the "items" of the separate reviews answer, not to the change set
// itself.
constexpr Column review_columns[] = {
    {"REVIEWER", "reviewer"}, {"DECISION", "decision"}, {"CURRENT", "current"},
    {"AS", "acting_teams"},   {"AT", "created_at"},     {"COMMENT", "comment"},
};

// Each diagnostic is put on its own line, with indent in front. The result is empty when there are
// no diagnostics, and callers test for that to skip a heading.
std::string diagnostic_lines(const nlohmann::json& diagnostics, std::string_view indent = "") {
  std::string out;
  for (const auto& d : diagnostics_of(diagnostics)) {
    out += indent;
    out += format_diagnostic(d);
    out.push_back('\n');
  }
  return out;
}

// Joins the strings that collect_json_strings takes from values. Example: ["ops","sec"] with ", "
// gives "ops, sec".
std::string joined_strings(const nlohmann::json& values, std::string_view separator) {
  return fmt::format("{}", fmt::join(collect_json_strings(values), separator));
}

}  // namespace

// The cell order must match the headers in print_log: five cells without the file column, and six
// with it.
Row log_row(const nlohmann::json& e, bool with_file) {
  Row row;
  // Example: revision 12 becomes "r12".
  row.push_back("r" + json_text(member(e, "revision")));
  row.push_back(time_cell(e, "created_at"));
  row.push_back(field_cell(e, "created_by"));
  const auto cs = exact_int64(member(e, "change_set"));
  // Only an exact integer is shown as a change set: 7 becomes "CS-7". A missing or non-integer
  // value prints "-".
  row.push_back(cs ? fmt::format("CS-{}", *cs) : "-");
  if (with_file) row.push_back(field_cell(e, "change"));
  row.push_back(field_cell(e, "message"));
  return row;
}

Result<void> print_log(CommandContext& ctx, const nlohmann::json& answer,
                       const std::optional<std::string>& file) {
  if (ctx.json) return print_json(ctx, answer);
  // The header list must mirror log_row. CHANGE is inserted only when a file is given, which is
  // the same condition passed to log_row as with_file.
  std::vector<std::string> headers = {"REVISION", "CREATED", "AUTHOR", "CHANGE SET"};
  if (file) headers.emplace_back("CHANGE");
  headers.emplace_back("MESSAGE");
  std::vector<Row> rows;
  const nlohmann::json& items = member(answer, "items");
  if (items.is_array())
    for (const auto& e : items) rows.push_back(log_row(e, file.has_value()));
  return write_out(ctx, render_table(headers, rows));
}

// The cell order matches the headers in print_changesets. Example: number 7 and base revision 12
// give "CS-7" and "r12".
Row changeset_row(const nlohmann::json& e) {
  return {"CS-" + json_text(member(e, "number")),
          field_cell(e, "state"),
          cell_text(member(e, "approved")),
          cell_text(member(e, "validated")),
          field_cell(e, "author"),
          "r" + json_text(member(e, "base_revision")),
          field_cell(e, "title")};
}

std::vector<Row> changeset_rows(const nlohmann::json& answer) {
  std::vector<Row> rows;
  const nlohmann::json& items = member(answer, "items");
  if (items.is_array())
    for (const auto& e : items) rows.push_back(changeset_row(e));
  return rows;
}

Result<void> print_changesets(CommandContext& ctx, const nlohmann::json& answer) {
  if (ctx.json) return print_json(ctx, answer);
  return write_out(
      ctx, render_table({"CHANGE SET", "STATE", "APPROVED", "VALIDATED", "AUTHOR", "BASE", "TITLE"},
                        changeset_rows(answer)));
}

// Builds the detail text. Each later section is appended only when it has content: validation when
// any diagnostic exists, impact when it is an object, requirements and reviews when their arrays
// are non-empty.
std::string print_changeset_show(const nlohmann::json& cs, const nlohmann::json& reviews,
                                 std::string_view link) {
  const std::vector<KeyValueLine> block = {
      {"change set",
       fmt::format("CS-{} {}", json_text(member(cs, "number")), text_of(member(cs, "title")))},
      {"state", field_cell(cs, "state")},
      {"external ref", field_cell(cs, "external_ref")},
      {"author", field_cell(cs, "author")},
      {"base", "r" + json_text(member(cs, "base_revision"))},
      {"files", field_cell(cs, "files_changed")},
      {"validated", cell_text(member(cs, "validated"))},
      {"approved", cell_text(member(cs, "approved"))},
      {"link", std::string(link)},
  };
  std::string out = render_key_values(block);

  // Diagnostics are read from cs.validation.diagnostics and indented two spaces under their
  // heading.
  const std::string validation =
      diagnostic_lines(member(member(cs, "validation"), "diagnostics"), "  ");
  if (!validation.empty()) out += "\nvalidation:\n" + validation;

  const nlohmann::json& impact = member(cs, "impact");
  if (impact.is_object())
    out += "\nimpact:\n" + indent_lines(preview::render_impact_summary(impact, {}));

  const nlohmann::json& requirements = member(cs, "requirements");
  if (non_empty_array(requirements)) {
    out += "\nrequirements:\n";
    for (const auto& r : requirements) {
      const nlohmann::json& team = member(r, "team");
      const nlohmann::json& pattern = member(r, "pattern");
      // The scope prefers the team over the pattern. When neither is a string, no scope is shown.
      const std::string scope = team.is_string() ? fmt::format(" ({})", team.get<std::string>())
                                : pattern.is_string()
                                    ? fmt::format(" ({})", pattern.get<std::string>())
                                    : "";
      const std::string approvers = joined_strings(member(r, "satisfied_by"), ", ");
      // Example: "  [x] two-person (ops): needs two approvals — approved by ops, sec". An
      // unsatisfied rule shows "[ ]", and the approved-by part is left out when no approver
      // strings exist.
      out += fmt::format("  [{}] {}{}: {}{}\n", is_true(member(r, "satisfied")) ? "x" : " ",
                         text_of(member(r, "rule")), scope, text_of(member(r, "reason")),
                         approvers.empty() ? "" : " \u2014 approved by " + approvers);
    }
  }

  const nlohmann::json& items = member(reviews, "items");
  if (non_empty_array(items))
    out += "\nreviews:\n" + indent_lines(render_list_table(items, review_columns));
  return out;
}

Result<void> print_changeset_submitted(CommandContext& ctx, const nlohmann::json& answer,
                                       std::string_view link) {
  if (ctx.json) return print_json(ctx, answer);
  // Diagnostics are printed without indent, before the change set line.
  std::string out = diagnostic_lines(member(member(answer, "validation"), "diagnostics"));
  // Example: "CS-7 open, approved" followed by the link on its own line.
  out += fmt::format("CS-{} {}{}\n{}\n", json_text(member(answer, "number")),
                     text_of(member(answer, "state")),
                     is_true(member(answer, "approved")) ? ", approved" : "", link);
  return write_out(ctx, out);
}

Result<void> print_changeset_validation(CommandContext& ctx, const nlohmann::json& change_set,
                                        bool passed) {
  if (ctx.json) return print_json(ctx, change_set);
  return write_out(ctx, format_validation_summary(change_set, passed));
}

Result<void> print_changeset_reverted(CommandContext& ctx, const nlohmann::json& answer,
                                      std::int64_t revision, std::string_view link) {
  if (ctx.json) return print_json(ctx, answer);
  // Example: "CS-8 draft reverting r12: 3 file(s)" followed by the link.
  return write_out(ctx, fmt::format("CS-{} draft reverting r{}: {} file(s)\n{}\n",
                                    json_text(member(answer, "number")), revision,
                                    json_text(member(answer, "files_changed")), link));
}

Result<void> print_changeset_review(CommandContext& ctx, const nlohmann::json& answer,
                                    const nlohmann::json& change_set) {
  if (ctx.json) return print_json(ctx, answer);
  return write_out(ctx, fmt::format("{} CS-{} as {}\n", text_of(member(answer, "decision")),
                                    json_text(member(change_set, "number")),
                                    field_cell(answer, "acting_teams")));
}

Result<void> print_changeset_merged(CommandContext& ctx, const nlohmann::json& answer,
                                    const nlohmann::json& change_set) {
  if (ctx.json) return print_json(ctx, answer);
  // One line is printed for the merge, then one per rollout, for example "rollout RO-5 (kind)
  // pending".
  std::string out = fmt::format("merged CS-{} as r{}\n", json_text(member(change_set, "number")),
                                json_text(member(answer, "revision")));
  const nlohmann::json& rollouts = member(answer, "rollouts");
  if (rollouts.is_array())
    for (const auto& r : rollouts)
      out += fmt::format("rollout RO-{} ({}) {}\n", json_text(member(r, "number")),
                         text_of(member(r, "agent_kind")), text_of(member(r, "state")));
  return write_out(ctx, out);
}

Result<void> print_validate_result(CommandContext& ctx, const nlohmann::json& answer,
                                   std::span<const std::string> paths, bool ok) {
  if (ctx.json) return print_json(ctx, answer);
  std::string out;
  // The selection set is built once, and path_selected tests each diagnostic's file against it.
  const std::set<std::string> selection(paths.begin(), paths.end());
  std::int64_t errors_elsewhere = 0;
  for (const auto& d : diagnostics_of(member(answer, "diagnostics"))) {
    // A diagnostic whose file lies outside the selection is hidden, and only the error-severity
    // ones among them are counted. A diagnostic without a file is always shown.
    if (d.file && !workcopy::path_selected(*d.file, selection)) {
      if (d.severity == Severity::error) ++errors_elsewhere;
      continue;
    }
    out += format_diagnostic(d);
    out.push_back('\n');
  }
  const nlohmann::json& checked = member(answer, "checked");
  const std::string versions = joined_strings(member(checked, "agent_versions"), ", ");
  // Example: "failed: 3 file(s) changed, 2 artifact(s) rendered; 1 error(s) in other files". The "
  // for …" part appears only when agent_versions yields strings.
  out += fmt::format(
      "{}: {} file(s) changed, {} artifact(s) rendered{}{}\n", ok ? "ok" : "failed",
      integer_of(member(checked, "files")), integer_of(member(checked, "artifacts")),
      versions.empty() ? "" : " for " + versions,
      errors_elsewhere > 0 ? fmt::format("; {} error(s) in other files", errors_elsewhere) : "");
  return write_out(ctx, out);
}

Result<void> print_impact(CommandContext& ctx, const nlohmann::json& answer,
                          std::span<const std::string> group_keys) {
  if (ctx.json) return print_json(ctx, answer);
  return write_out(ctx, preview::render_impact_summary(answer, group_keys));
}

Result<void> print_explain(CommandContext& ctx, const nlohmann::json& answer) {
  // The explain entries are taken from the answer and formatted by format_explain_line; print_text
  // is given the answer and this lambda.
  return print_text(ctx, answer,
                    [&] { return targets::format_explain_line(preview::explain_entries(answer)); });
}

// An answer that is not an array gives no rows. For each entry, the winning source comes first in
// sources, then each overridden source in order. A null value leaves row.value as it was
// default-constructed.
std::vector<targets::ExplainRow> provenance_rows(const nlohmann::json& entries) {
  std::vector<targets::ExplainRow> rows;
  if (!entries.is_array()) return rows;
  for (const auto& entry : entries) {
    targets::ExplainRow row;
    row.path = text_of(member(entry, "path"));
    if (const auto& value = member(entry, "value"); !value.is_null()) row.value = value;
    if (const auto& winner = member(entry, "winner"); !winner.is_null())
      row.sources.push_back(preview::explain_entry_text(winner));
    if (const auto& overridden = member(entry, "overridden"); overridden.is_array())
      for (const auto& source : overridden) row.sources.push_back(preview::explain_entry_text(source));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace ov::output

namespace ov::preview {

// Appends to out without clearing it, in the overlay's iteration order. An entry whose content is
// empty maps to a JSON null content.
void change_entries(const Overlay& overlay, std::vector<nlohmann::json>& out) {
  for (const auto& [path, content] : overlay)
    out.push_back(
        nlohmann::json{{"path", path}, {"content", content ? nlohmann::json(*content) : nullptr}});
}

}  // namespace ov::preview
