/*
 * Renders the effect of a change run as text, as either a target-set summary or a connection
 * summary; the choice depends on whether the effect has an object under "targets". Both summaries
 * start with a key/value block built from a fixed label/key table. They then append indented
 * detail lines and, only when a count is positive, a headed section of dropped records or
 * problems. print_approval_run_block puts the run's own fields above that summary and is used by
 * the approval printer and by other printers. change_line formats one label change as "key: before
 * → after".
 */
#include "ov/commands/output/change_summary.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"

namespace ov::output {

namespace {

// label is the text printed on the left, and key is the member read from the effect, targets or
// run object.
struct LabelKey {
  std::string_view label;
  std::string_view key;
};

// These keys are read from effect.targets, not from effect. The agents line is appended after
// them, from the effect itself.
constexpr LabelKey target_lines[] = {
    {"target set", "set"},  {"targets", "count"},   {"added", "added"},
    {"removed", "removed"}, {"changed", "changed"}, {"version written", "version"},
};

// The entry with an empty key is the agents line. connection_summary builds it from two members
// through agents_changed instead of from one field, and its place in the table keeps that line
// between the hosts and keys lines.
constexpr LabelKey connection_lines[] = {
    {"records", "records"},
    {"matched", "matched"},
    {"hosts created", "hosts_created"},
    {"hosts changed", "hosts_changed"},
    {"hosts losing labels", "hosts_losing_labels"},
    {"agents changed", ""},  // "agents_changed" of "agents_total"
    {"keys changed", "keys_changed"},
    {"sensitive keys", "sensitive_keys"},
    {"members added", "members_added"},
    {"members removed", "members_removed"},
    {"members pending", "members_pending"},
};

constexpr LabelKey run_lines[] = {
    {"run", "id"},
    {"state", "state"},
    {"error", "error"},
    {"exceeded", "exceeded"},
    {"approver", "approver"},
    {"created", "created_at"},
};

// Example: agents_changed 4 and agents_total 20 give "4 of 20".
std::string agents_changed(const nlohmann::json& effect) {
  return fmt::format("{} of {}", field_cell(effect, "agents_changed"),
                     field_cell(effect, "agents_total"));
}

// The count of a section heading, when the section is shown at all.
std::optional<std::int64_t> positive_count(const nlohmann::json& value) {
  // exact_int64 yields nothing for a value it cannot read as an integer. Zero and negative values
  // are also dropped, so a count of 0 hides the whole section, heading included.
  const auto n = exact_int64(value);
  if (n && *n > 0) return n;
  return std::nullopt;
}

std::string target_summary(const nlohmann::json& effect) {
  const nlohmann::json& targets = member(effect, "targets");
  std::vector<KeyValueLine> lines;
  for (const auto& l : target_lines)
    lines.push_back({std::string(l.label), field_cell(targets, l.key)});
  lines.push_back({"agents changed", agents_changed(effect)});
  std::string out = render_key_values(lines);
  const nlohmann::json& changes = member(effect, "changes");
  // Each change becomes an indented line of the change kind and the key, for example "  added
  // region".
  if (changes.is_array())
    for (const auto& c : changes)
      out += fmt::format("  {} {}\n", text_of(member(c, "change")), text_of(member(c, "key")));
  // The heading uses dropped_count, not the length of "dropped", so the two can differ. A positive
  // count with no dropped array prints only the heading.
  if (auto n = positive_count(member(effect, "dropped_count"))) {
    out += fmt::format("dropped records ({}):\n", *n);
    const nlohmann::json& dropped = member(effect, "dropped");
    if (dropped.is_array())
      for (const auto& d : dropped) out += fmt::format("  {}\n", text_of(d));
  }
  return out;
}

std::string connection_summary(const nlohmann::json& effect) {
  std::vector<KeyValueLine> lines;
  for (const auto& l : connection_lines)
    lines.push_back(
        {std::string(l.label), l.key.empty() ? agents_changed(effect) : field_cell(effect, l.key)});
  std::string out = render_key_values(lines);

  const nlohmann::json& changes = member(effect, "changes");
  if (changes.is_array()) {
    // Each host line joins its label changes with ", ". Example: "  web-1 (created): env: – →
    // prod" for a created host whose env label had no string value before.
    for (const auto& c : changes) {
      std::string label_changes;
      const nlohmann::json& labels = member(c, "labels");
      if (labels.is_object()) {
        for (const auto& [key, change] : labels.items()) {
          if (!label_changes.empty()) label_changes += ", ";
          label_changes += change_line(key, change);
        }
      }
      out += fmt::format("  {}{}: {}\n", text_of(member(c, "host")),
                         is_true(member(c, "created")) ? " (created)" : "", label_changes);
    }
  }
  // Member changes follow the host lines as "change user team" lines.
  const nlohmann::json& member_changes = member(effect, "member_changes");
  if (member_changes.is_array())
    for (const auto& m : member_changes)
      out += fmt::format("  {} {} {}\n", text_of(member(m, "change")), text_of(member(m, "user")),
                         text_of(member(m, "team")));
  // The problems section follows the same rule as dropped records: it is shown only for a positive
  // problem_count and lists whatever "problems" array is present.
  if (auto n = positive_count(member(effect, "problem_count"))) {
    out += fmt::format("problems ({}):\n", *n);
    const nlohmann::json& problems = member(effect, "problems");
    if (problems.is_array())
      for (const auto& p : problems)
        out += fmt::format("  {} {}: {}\n", text_of(member(p, "code")), text_of(member(p, "key")),
                           text_of(member(p, "detail")));
  }
  return out;
}

}  // namespace

std::string render_change_summary(const nlohmann::json& effect) {
  // Only an object under "targets" selects the target summary. Anything else, including a missing
  // or null effect, falls through to the connection summary.
  if (member(effect, "targets").is_object()) return target_summary(effect);
  return connection_summary(effect);
}

std::string print_approval_run_block(const nlohmann::json& run) {
  std::vector<KeyValueLine> lines;
  for (const auto& l : run_lines) lines.push_back({std::string(l.label), field_cell(run, l.key)});
  // The run fields come first, and the summary of run.effect is appended directly, with no
  // separator line.
  return render_key_values(lines) + render_change_summary(member(run, "effect"));
}

Result<void> print_approval_run(CommandContext& ctx, const nlohmann::json& run) {
  if (ctx.json) return print_json(ctx, run);
  return write_out(ctx, print_approval_run_block(run));
}

// held only adds the "would be held" line. The change summary is printed whether or not the run
// would be held.
Result<void> print_held_notice(CommandContext& ctx, const nlohmann::json& answer, bool held) {
  if (ctx.json) return print_json(ctx, answer);
  std::string out = render_change_summary(member(answer, "effect"));
  if (held)
    out += fmt::format("would be held: exceeds {} (decided by {})\n",
                       field_cell(answer, "exceeded"), field_cell(answer, "approver"));
  return write_out(ctx, out);
}

// A side that is not a string (missing, null, a number or an object) prints as an en dash.
// Example: after "prod" with no before gives "env: – → prod".
std::string change_line(std::string_view key, const nlohmann::json& change) {
  auto side = [&](std::string_view name) {
    const nlohmann::json& v = member(change, name);
    return v.is_string() ? v.get<std::string>() : std::string("\u2013");
  };
  return fmt::format("{}: {} \u2192 {}", key, side("before"), side("after"));
}

}  // namespace ov::output
