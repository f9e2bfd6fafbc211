/*
 * Renders a preview's impact answer as text: a key/value block of the counts it has, then an
 * optional table of groups, then an optional list of requirements. Every lookup goes through
 * member, so a missing or wrongly typed field never throws. A missing count drops its line, and a
 * missing or empty groups or requirements array drops its whole section.
 */
#include "ov/commands/output/impact_summary.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/output/json_read.hpp"

namespace ov::preview {

using output::member;

// Appends one row per group: the group's key value for each requested name, in the given order,
// then its count. A group that carries "count" shows that field, and any other group shows its
// "agents" field instead. A groups value that is not an array leaves rows unchanged.
void impact_group_rows(std::span<const std::string> names, const nlohmann::json& groups,
                       std::vector<output::Row>& rows) {
  if (!groups.is_array()) return;
  for (const auto& g : groups) {
    output::Row row;
    const nlohmann::json& key = member(g, "key");
    for (const auto& name : names) row.push_back(output::cell_text(member(key, name)));
    const bool has_count = g.is_object() && g.contains("count");
    row.push_back(output::cell_text(has_count ? member(g, "count") : member(g, "agents")));
    rows.push_back(std::move(row));
  }
}

std::string render_impact_summary(const nlohmann::json& impact,
                                  std::span<const std::string> group_keys) {
  // Label/key pairs in display order. A pair whose field is null or absent prints no line.
  static constexpr std::pair<std::string_view, std::string_view> counts[] = {
      {"agents changed", "agents_changed"},
      {"render errors", "agents_render_error"},
      {"distinct artifacts", "distinct_artifacts"},
      {"by kind", "by_kind"},
  };
  std::vector<output::KeyValueLine> lines;
  for (const auto& [label, key] : counts) {
    const nlohmann::json& v = member(impact, key);
    if (!v.is_null()) lines.push_back({std::string(label), output::cell_text(v)});
  }
  std::string out = output::render_key_values(lines);

  const nlohmann::json& groups = member(impact, "groups");
  if (output::non_empty_array(groups)) {
    // Columns come from the caller. When the caller gives none, they are taken from the first
    // group's key object in that object's iteration order, so key names that only later groups
    // carry get no column.
    std::vector<std::string> columns(group_keys.begin(), group_keys.end());
    if (columns.empty()) {
      const nlohmann::json& first_key = member(groups.front(), "key");
      if (first_key.is_object())
        for (const auto& [k, v] : first_key.items()) columns.push_back(k);
    }
    std::vector<std::string> headers;
    for (const auto& c : columns) headers.push_back(output::upper_case(c));
    // The last header names the count column that impact_group_rows appends after the key columns.
    headers.emplace_back("AGENTS");
    std::vector<output::Row> rows;
    impact_group_rows(columns, groups, rows);
    out.push_back('\n');
    out += output::render_table(headers, rows);
  }

  const nlohmann::json& requirements = member(impact, "requirements");
  if (output::non_empty_array(requirements)) {
    out += "\nrequirements:\n";
    for (const auto& r : requirements) {
      const nlohmann::json& team = member(r, "team");
      // Example: rule "R1", team "ops", four_eyes true, satisfied false and reason "x" give "  R1
      // team ops, four eyes: x".
      out += fmt::format("  {}{}{}{}: {}\n", output::text_of(member(r, "rule")),
                         team.is_string() ? " team " + team.get<std::string>() : "",
                         output::is_true(member(r, "four_eyes")) ? ", four eyes" : "",
                         output::is_true(member(r, "satisfied")) ? " (satisfied)" : "",
                         output::text_of(member(r, "reason")));
    }
  }
  return out;
}

}  // namespace ov::preview
