/*
 * Turns release, target-set, rollout and pin answers into terminal text. Plain list answers go to
 * print_list together with a constant column table. Every other printer passes print_text a lambda
 * that builds its text from the answer with member and the cell helpers. Rollouts are shown as
 * "RO-<number>" with revisions "r<from> → r<to>", and several row builders must keep their cells
 * in the same order as their printer's headers.
 */
#include "ov/commands/api.hpp"
#include "ov/commands/output/rollout_printers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ov/commands/output/family_helpers.hpp"
#include "ov/commands/output/fleet_printers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"

namespace ov::output {

namespace {

// Each column pairs a header with the key passed to print_list.
constexpr Column release_columns[] = {{"AGENT KIND", "agent_kind"},
                                      {"REVISION", "revision"},
                                      {"ROLLOUT", "rollout_id"},
                                      {"SET", "set_at"}};
constexpr Column target_set_columns[] = {{"NAME", "name"},
                                         {"OWNER", "owner"},
                                         {"SOURCE", "source"},
                                         {"CONNECTION", "connection"},
                                         {"VERSION", "/version/version"},
                                         {"TARGETS", "/version/count"},
                                         {"USES", "uses"}};
constexpr Column target_version_columns[] = {
    {"VERSION", "version"}, {"TARGETS", "count"}, {"RUN", "run_id"}, {"CREATED", "created_at"}};
constexpr Column target_run_columns[] = {{"RUN", "id"},
                                         {"TRIGGER", "trigger"},
                                         {"STATE", "state"},
                                         {"TARGETS", "/effect/targets/count"},
                                         {"ADDED", "/effect/targets/added"},
                                         {"REMOVED", "/effect/targets/removed"},
                                         {"VERSION", "/effect/targets/version"},
                                         {"CREATED", "created_at"}};

// Both revisions go through json_text. For example, from_revision 3 and to_revision 4 give "r3 →
// r4".
std::string revisions_text(const nlohmann::json& rollout) {
  return fmt::format("r{} \u2192 r{}", json_text(member(rollout, "from_revision")),
                     json_text(member(rollout, "to_revision")));
}

}  // namespace

Result<void> print_releases(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, release_columns);
}
Result<void> print_target_sets(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, target_set_columns);
}
Result<void> print_target_versions(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, target_version_columns);
}
Result<void> print_target_runs(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, target_run_columns);
}

// The number is rendered as compact JSON, so number 12 prints "RO-12: " followed by the state
// cell.
Result<void> print_rollout_state(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    return fmt::format("RO-{}: {}\n", json_text(member(answer, "number")),
                       field_cell(answer, "state"));
  });
}

Result<void> print_rollout_started(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    return fmt::format("started RO-{} ({}) {}\n", json_text(member(answer, "number")),
                       field_cell(answer, "agent_kind"), revisions_text(answer));
  });
}

Result<void> print_pin_created(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    return fmt::format("pin {} to r{}: {} agent(s)\n", field_cell(answer, "id"),
                       json_text(member(answer, "revision")), cell_text(member(answer, "agents")));
  });
}

// The STAGE cell names the stage at current_stage only when that index is an exact non-negative
// integer inside the stages array, and otherwise stays "-". For example, with two stages,
// current_stage 1 shows the second stage's name, while 2 or -1 shows "-".
Row rollout_row(const nlohmann::json& r) {
  const nlohmann::json& stages = member(r, "stages");
  const auto current = exact_int64(member(r, "current_stage"));
  std::string stage = "-";
  // The sign test comes before the cast, so the conversion to an unsigned index is exact.
  if (current && *current >= 0 && stages.is_array() &&
      static_cast<std::uint64_t>(*current) < stages.size())
    stage = field_cell(stages[static_cast<std::size_t>(*current)], "name");
  // The six cells must stay in the order of the headers in print_rollouts.
  return {"RO-" + json_text(member(r, "number")),
          field_cell(r, "agent_kind"),
          field_cell(r, "state"),
          revisions_text(r),
          std::move(stage),
          time_cell(r, "created_at")};
}

// An items value that is not an array yields no rows.
std::vector<Row> collect_rollout_rows(const nlohmann::json& items) {
  std::vector<Row> rows;
  if (items.is_array())
    for (const auto& r : items) rows.push_back(rollout_row(r));
  return rows;
}

Result<void> print_rollouts(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    return render_table({"ROLLOUT", "AGENT KIND", "STATE", "REVISIONS", "STAGE", "CREATED"},
                        collect_rollout_rows(member(answer, "items")));
  });
}

// A pin aimed at a single agent shows "agent <id>". Otherwise the target is the agent kinds
// followed by the selector text. The eight cells match the headers in print_pins.
Row pin_row(const nlohmann::json& p) {
  const nlohmann::json& agent = member(p, "agent_id");
  std::string target = agent.is_string() ? fmt::format("agent {}", agent.get<std::string>())
                                         : fmt::format("{} {}", cell_text(member(p, "agent_kinds")),
                                                       selector_cell_text(member(p, "selector")));
  return {field_cell(p, "id"),
          "r" + json_text(member(p, "revision")),
          std::move(target),
          cell_text(member(p, "agents")),
          cell_text(member(p, "active_now")),
          time_cell(p, "starts_at"),
          time_cell(p, "expires_at"),
          field_cell(p, "reason")};
}

std::vector<Row> collect_pin_rows(const nlohmann::json& items) {
  std::vector<Row> rows;
  if (items.is_array())
    for (const auto& p : items) rows.push_back(pin_row(p));
  return rows;
}

Result<void> print_pins(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    return render_table({"ID", "REVISION", "TARGET", "AGENTS", "ACTIVE", "FROM", "UNTIL", "REASON"},
                        collect_pin_rows(member(answer, "items")));
  });
}

// Builds "<name> <value>/<threshold> <verdict>". The value has two decimals, or is "-" when not a
// number. The verdict is "ok", "BREACHED", or "?" when ok is not a boolean. For example, name
// "err", value 0.5 and ok false give "err 0.50/<threshold> BREACHED".
std::string guardrail_cell(const nlohmann::json& g) {
  const nlohmann::json& value = member(g, "value");
  const nlohmann::json& ok = member(g, "ok");
  return fmt::format("{} {}/{} {}", text_of(member(g, "name")),
                     value.is_number() ? fmt::format("{:.2f}", value.get<double>()) : "-",
                     cell_text(member(g, "threshold")),
                     ok.is_boolean() ? (ok.get<bool>() ? "ok" : "BREACHED") : "?");
}

// APPLIED reads "applied/total" through integer_of, so missing or non-integer counts show 0; for
// example, 3 of 10 gives "3/10". Several guardrails are joined with "; ", and none gives "-".
Row rollout_stage_row(const nlohmann::json& s) {
  std::vector<std::string> guardrails;
  const nlohmann::json& list = member(s, "guardrails");
  if (list.is_array())
    for (const auto& g : list) guardrails.push_back(guardrail_cell(g));
  return {cell_text(member(s, "idx")),
          field_cell(s, "name"),
          field_cell(s, "state"),
          fmt::format("{}/{}", integer_of(member(s, "agents_applied")),
                      integer_of(member(s, "agents_total"))),
          field_cell(s, "bake_time"),
          guardrails.empty() ? "-" : fmt::format("{}", fmt::join(guardrails, "; "))};
}

// A string halt reason is appended to the state as "state: reason". Change sets show as "CS-<n>"
// joined by commas, or "-" when there are none. The stages table follows the block after a blank
// line only when stages is a non-empty array.
std::string render_rollout_block(const nlohmann::json& r) {
  std::string state = field_cell(r, "state");
  const nlohmann::json& halt = member(r, "halt_reason");
  if (halt.is_string()) state += ": " + halt.get<std::string>();
  std::vector<std::string> change_sets;
  const nlohmann::json& cs = member(r, "change_sets");
  if (cs.is_array())
    for (const auto& n : cs) change_sets.push_back("CS-" + json_text(n));
  const std::vector<KeyValueLine> block = {
      {"rollout",
       fmt::format("RO-{} {}", json_text(member(r, "number")), field_cell(r, "agent_kind"))},
      {"state", std::move(state)},
      {"revisions", revisions_text(r)},
      {"change sets", change_sets.empty() ? "-" : fmt::format("{}", fmt::join(change_sets, ", "))},
      {"policy", field_cell(r, "policy")},
      {"created", fmt::format("{} by {}", time_cell(r, "created_at"), field_cell(r, "created_by"))},
  };
  std::string out = render_key_values(block);
  const nlohmann::json& stages = member(r, "stages");
  if (non_empty_array(stages)) {
    std::vector<Row> rows;
    for (const auto& s : stages) rows.push_back(rollout_stage_row(s));
    out += "\n" + render_table({"#", "STAGE", "STATE", "APPLIED", "BAKE", "GUARDRAILS"}, rows);
  }
  return out;
}

Result<void> print_rollout_show(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] { return render_rollout_block(answer); });
}

// Gathers the attribute names from every target's attrs object, keeping duplicates;
// render_targets_table sorts them and removes the repeats.
std::vector<std::string> collect_target_attr_names(const nlohmann::json& targets) {
  std::vector<std::string> names;
  if (!targets.is_array()) return names;
  for (const auto& t : targets) {
    const nlohmann::json& attrs = member(t, "attrs");
    if (attrs.is_object())
      for (const auto& [key, value] : attrs.items()) names.push_back(key);
  }
  return names;
}

// Sorting must come before std::unique, because unique removes only adjacent duplicates. The
// sorted list sets both the header order and the names passed to target_rows, so each attribute
// gets a single column at the same position in headers and rows.
std::string render_targets_table(const nlohmann::json& targets) {
  std::vector<std::string> names = collect_target_attr_names(targets);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<std::string> headers = {"KEY", "ADDRESS", "NAME"};
  for (const auto& n : names) headers.push_back(upper_case(n));
  std::vector<Row> rows;
  targets::target_rows(targets, names, rows);
  return render_table(headers, rows);
}

// version_given selects the layout: either a block for one version of the set, or the set's own
// fields. Both layouts are followed by a blank line and the targets table.
Result<void> print_target_set_show(CommandContext& ctx, const nlohmann::json& answer,
                                   bool version_given) {
  return print_text(ctx, answer, [&] {
    std::vector<KeyValueLine> block;
    if (version_given) {
      block = {{"version", field_cell(answer, "version")},
               {"targets", field_cell(answer, "count")},
               {"created", field_cell(answer, "created_at")}};
    } else {
      for (std::string_view key : {"name", "owner", "source", "connection"})
        block.push_back({std::string(key), field_cell(answer, key)});
      block.push_back({"version", field_cell(answer, "/version/version")});
      block.push_back({"targets", field_cell(answer, "total")});
      block.push_back({"uses", field_cell(answer, "uses")});
      block.push_back({"held run", field_cell(answer, "/held_run/id")});
    }
    return render_key_values(block) + "\n" + render_targets_table(member(answer, "targets"));
  });
}

// The header line is "v<against> → v<version>". Added targets get "+", removed ones "-", and
// changed ones "~" with the after-key and the attrs before → after. Each section is skipped when
// its field is not an array.
Result<void> print_target_diff(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    std::string out = fmt::format("v{} \u2192 v{}\n", field_cell(answer, "against"),
                                  field_cell(answer, "version"));
    // The fixed pair order always prints added entries before removed ones.
    for (auto [key, sign] : {std::pair{"added", '+'}, std::pair{"removed", '-'}}) {
      const nlohmann::json& list = member(answer, key);
      if (list.is_array())
        for (const auto& t : list)
          out += fmt::format("{} {} {}\n", sign, field_cell(t, "key"), field_cell(t, "attrs"));
    }
    const nlohmann::json& changed = member(answer, "changed");
    if (changed.is_array())
      for (const auto& c : changed) {
        const nlohmann::json& before = member(c, "before");
        const nlohmann::json& after = member(c, "after");
        out += fmt::format("~ {} {} \u2192 {}\n", field_cell(after, "key"),
                           field_cell(before, "attrs"), field_cell(after, "attrs"));
      }
    return out;
  });
}

}  // namespace ov::output

namespace ov::targets {

// If api::path_segment fails, TRY_ASSIGN returns its error. Otherwise the segment is appended to
// the targets API root.
Result<std::string> target_set_path(std::string_view name) {
  TRY_ASSIGN(const auto segment, api::path_segment(name, "<NAME>"));
  return "/api/v1/targets/" + segment;
}

}  // namespace ov::targets

namespace ov::preview {

// Copying into a std::set sorts the kinds and drops duplicates.
std::set<std::string> sorted_unique_agents(const nlohmann::json& agents) {
  const auto kinds = output::collect_with_kind(agents);
  return {kinds.begin(), kinds.end()};
}

}  // namespace ov::preview
