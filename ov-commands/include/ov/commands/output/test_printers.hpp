#pragma once
// Printers of tests, exploration, monitors and software usage, with the small functions of
// those command families.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ov/commands/context.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/core/error.hpp"

namespace ov::output {

// List tables of the answer's "items".
Result<void> print_test_list(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_test_runs(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_explore_sessions(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_explore_runners(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_monitor_list(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_monitor_runs(CommandContext& ctx, const nlohmann::json& answer);

// `test show`: the block, its monitors and its recent runs.
Result<void> print_test_show(CommandContext& ctx, const nlohmann::json& answer);

// `test history`: the history text of the answer.
Result<void> print_test_history(CommandContext& ctx, const nlohmann::json& answer,
                                std::string_view name, std::uint16_t days);

// `test explore pair`: the pairing command to run on the lent computer.
Result<void> print_explore_pairing(CommandContext& ctx, const nlohmann::json& answer);

// `monitor show`: the block, the unplaced reason and the runner states.
Result<void> print_monitor_show(CommandContext& ctx, const nlohmann::json& answer);

// `usage list`: the hosts collecting usage and their count.
Result<void> print_usage_list(CommandContext& ctx, const nlohmann::json& hosts);

// `usage show`: what one host collects and what it saw.
Result<void> print_usage_show(CommandContext& ctx, const nlohmann::json& view);

// DAY, PASSED, FAILED, ERROR, P50, P95 of one day object.
Row test_history_row(const nlohmann::json& day);

}  // namespace ov::output

namespace ov::test {

// The runs whose "result" is not the string "passed", in order.
std::vector<nlohmann::json> filter_results(std::vector<nlohmann::json> runs);

// One {"path", "content"} object per module file, in order.
std::vector<nlohmann::json> module_files_to_json(
    std::vector<std::pair<std::string, std::string>> files);

// The text `test history` prints in table mode.
std::string print_history(std::string_view name, const nlohmann::json& answer, std::uint16_t days);

}  // namespace ov::test

namespace ov::usage {

// Copies of the agents whose "runner" → "usage" is present and not null.
std::vector<nlohmann::json> collect_items(const nlohmann::json& agents_answer);

}  // namespace ov::usage
