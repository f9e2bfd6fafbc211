#pragma once
// Small helpers of the command families: form encoding for API paths, character cuts,
// enrolment text filters, rows of target and runner tables, entries of preview and suite
// requests, and the default texts of four command-line options.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ov/commands/output/table.hpp"

namespace ov::workcopy {

// The first n characters (Unicode scalar values) of the text.
std::string take_chars(std::string_view text, std::size_t n);

}  // namespace ov::workcopy

namespace ov::enroll {

// Each path as text, U+FFFD where it is not valid UTF-8.
std::vector<std::string> path_texts(std::span<const std::filesystem::path> paths);

}  // namespace ov::enroll

namespace ov::tools {

// Appends one (column name, JSON string of the cell) pair per position.
void cells_to_pairs(std::span<const std::string> columns, std::span<const std::string> cells,
                    std::vector<std::pair<std::string, nlohmann::json>>& out);

}  // namespace ov::tools

namespace ov::preview {

// The next string element of the entry's "target_sets" at or after `position` (advanced past
// it), or nothing at the end.
std::optional<std::string> next_target_set_name(const nlohmann::json& entry, std::size_t& position);

}  // namespace ov::preview

namespace ov::targets {

// Per attribute name: the target's "attrs" member when it is a string, else "-".
std::vector<std::string> attribute_cells(const nlohmann::json& target,
                                         std::span<const std::string> names);

// Appends one row per target: key, address, name and the attribute cells.
void target_rows(const nlohmann::json& targets, std::span<const std::string> names,
                 std::vector<output::Row>& rows);

}  // namespace ov::targets

namespace ov::suite {

// Appends one {"path", "content"} object per spec file, in path order.
void file_entries(const std::map<std::string, std::string>& files,
                  std::vector<nlohmann::json>& out);

// The next try (at or after `position`, advanced past it) whose result is "unknown", "failed"
// or "error" and that has a non-empty "test_run" text: its number ("try", else 1) and the test run.
std::optional<std::pair<std::int64_t, std::string>> next_failed_try(const nlohmann::json& tries,
                                                                    std::size_t& position);

}  // namespace ov::suite

namespace ov::runner {

// One row of the runner table with the group text it sorts by.
struct GroupedRow {
  std::string group;  // the label value, "-" without one, empty without --group
  output::Row cells;
};

// The order of the runner table: "-" groups last, then groups and cells in byte order.
std::strong_ordering row_order(const GroupedRow& a, const GroupedRow& b);

}  // namespace ov::runner

namespace ov::cli_defaults {

// Default texts of options whose defaults are not literals of the command table.
inline constexpr std::string_view catalog_kind = "telegraf";
inline constexpr std::string_view import_precedence = "400";
inline constexpr std::string_view output_format = "table";
inline constexpr std::string_view log_limit = "20";

}  // namespace ov::cli_defaults
