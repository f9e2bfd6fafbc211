#pragma once
// Printers of rollouts, pins, releases and target sets, with their row builders.

#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/context.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/core/error.hpp"

namespace ov::output {

// List tables of the answer's "items".
Result<void> print_releases(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_target_sets(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_target_versions(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_target_runs(CommandContext& ctx, const nlohmann::json& answer);

// One-line messages of the rollout actions, `rollout start` and `pin create`.
Result<void> print_rollout_state(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_rollout_started(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_pin_created(CommandContext& ctx, const nlohmann::json& answer);

// `rollout list` and `pin list`.
Result<void> print_rollouts(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_pins(CommandContext& ctx, const nlohmann::json& answer);

// `rollout show`: the rollout block with its stage table.
Result<void> print_rollout_show(CommandContext& ctx, const nlohmann::json& answer);

// `targets show`: the block of a target set (or of one of its versions) and its targets.
Result<void> print_target_set_show(CommandContext& ctx, const nlohmann::json& answer,
                                   bool version_given);

// `targets diff`: the versions compared and one line per added, removed or changed target.
Result<void> print_target_diff(CommandContext& ctx, const nlohmann::json& answer);

// The text of `rollout show`.
std::string render_rollout_block(const nlohmann::json& rollout);

// Rows of the rollout, pin and stage tables.
Row rollout_row(const nlohmann::json& rollout);
Row pin_row(const nlohmann::json& pin);
Row rollout_stage_row(const nlohmann::json& stage);
std::vector<Row> collect_rollout_rows(const nlohmann::json& items);
std::vector<Row> collect_pin_rows(const nlohmann::json& items);

// "{name} {value, two decimals}/{threshold} {ok|BREACHED|?}".
std::string guardrail_cell(const nlohmann::json& guardrail);

// KEY, ADDRESS, NAME and one upper-cased column per attribute name of any target.
std::string render_targets_table(const nlohmann::json& targets);

// Every attribute name of every target, in target order, duplicates kept.
std::vector<std::string> collect_target_attr_names(const nlohmann::json& targets);

}  // namespace ov::output

namespace ov::targets {

// "/api/v1/targets/{name}" with the name form-encoded and blanks as "%20"; an empty name is a
// usage error.
Result<std::string> target_set_path(std::string_view name);

}  // namespace ov::targets

namespace ov::preview {

// The distinct "kind" texts of the agents, in byte order.
std::set<std::string> sorted_unique_agents(const nlohmann::json& agents);

}  // namespace ov::preview
