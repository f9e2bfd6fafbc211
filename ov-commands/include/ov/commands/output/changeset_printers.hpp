#pragma once
// Printers of the spec history, of change sets and of the previews, and the "changes" entries
// that preview and change-set requests send.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/context.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/commands/workcopy/working_copy.hpp"
#include "ov/core/error.hpp"

namespace ov::targets {
struct ExplainRow;
}

namespace ov::output {

// `log`: the history table; a CHANGE column only when a file was given.
Result<void> print_log(CommandContext& ctx, const nlohmann::json& answer,
                       const std::optional<std::string>& file);

// The cells of one history row.
Row log_row(const nlohmann::json& element, bool with_file);

// `changeset list`.
Result<void> print_changesets(CommandContext& ctx, const nlohmann::json& answer);
std::vector<Row> changeset_rows(const nlohmann::json& answer);
Row changeset_row(const nlohmann::json& element);

// The text of `changeset show`: block, validation, impact, requirements and reviews.
std::string print_changeset_show(const nlohmann::json& change_set, const nlohmann::json& reviews,
                                 std::string_view link);

// `changeset submit`: the diagnostic lines and the submission line with the link.
Result<void> print_changeset_submitted(CommandContext& ctx, const nlohmann::json& answer,
                                       std::string_view link);

// `changeset validate`: the validation summary with the caller's verdict.
Result<void> print_changeset_validation(CommandContext& ctx, const nlohmann::json& change_set,
                                        bool passed);

// `changeset revert`.
Result<void> print_changeset_reverted(CommandContext& ctx, const nlohmann::json& answer,
                                      std::int64_t revision, std::string_view link);

// `changeset review`.
Result<void> print_changeset_review(CommandContext& ctx, const nlohmann::json& answer,
                                    const nlohmann::json& change_set);

// `changeset merge`: the merge line and one line per rollout started.
Result<void> print_changeset_merged(CommandContext& ctx, const nlohmann::json& answer,
                                    const nlohmann::json& change_set);

// `validate`: diagnostic lines (those of files outside `paths` only counted) and the summary.
Result<void> print_validate_result(CommandContext& ctx, const nlohmann::json& answer,
                                   std::span<const std::string> paths, bool ok);

// `impact`: the impact summary for the grouping keys.
Result<void> print_impact(CommandContext& ctx, const nlohmann::json& answer,
                          std::span<const std::string> group_keys);

// `explain`: the explain lines of the answer's entries.
Result<void> print_explain(CommandContext& ctx, const nlohmann::json& answer);

// One explain row per element of an "entries" array: its path, its value and its sources (the
// winner, then each overridden source). Anything but an array gives none.
std::vector<targets::ExplainRow> provenance_rows(const nlohmann::json& entries);

}  // namespace ov::output

namespace ov::preview {

using workcopy::Overlay;

// One {"path", "content"} object per overlay entry, in path order (content null when deleted).
void change_entries(const Overlay& overlay, std::vector<nlohmann::json>& out);

}  // namespace ov::preview
