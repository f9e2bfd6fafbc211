#pragma once
// The impact summary of a preview or of a change set: counts, the group table and the approval
// requirements that would apply.

#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <vector>

#include "ov/commands/output/table.hpp"

namespace ov::preview {

// The summary text; with no group keys the columns are the first group's "key" members.
std::string render_impact_summary(const nlohmann::json& impact,
                                  std::span<const std::string> group_keys);

// Appends one row per group: the cell of each grouping name in its "key", then its count
// ("count", else "agents").
void impact_group_rows(std::span<const std::string> names, const nlohmann::json& groups,
                       std::vector<output::Row>& rows);

}  // namespace ov::preview
