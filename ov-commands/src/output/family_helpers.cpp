/*
 * Small helpers for several command families that read loosely typed JSON answers and shape them
 * for output. Two of them, next_target_set_name and next_failed_try, are cursors: the caller keeps
 * a position and calls repeatedly until nullopt, and each call advances the position past every
 * element it inspects. The others turn paths, cells, target attributes and file maps into strings,
 * rows or JSON entries. They substitute "-" or skip entries where a value is missing or has the
 * wrong type.
 */
#include "ov/commands/output/family_helpers.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/core/utf8.hpp"

namespace ov::workcopy {

// Returns the first n UTF-8 characters, stepping by each decoded sequence's length; e.g. "héllo"
// with n = 2 gives "hé", which is 3 bytes. Shorter text is returned whole.
std::string take_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t count = 0; count < n && pos < text.size(); ++count)
    pos += utf8::decode_at(text, pos).length;
  return std::string(text.substr(0, pos));
}

}  // namespace ov::workcopy

namespace ov::enroll {

std::vector<std::string> path_texts(std::span<const std::filesystem::path> paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  // Each path's native form goes through utf8::decode_lossy, giving one string per path in input
  // order.
  for (const auto& p : paths) out.push_back(utf8::decode_lossy(p.native()));
  return out;
}

}  // namespace ov::enroll

namespace ov::tools {

void cells_to_pairs(std::span<const std::string> columns, std::span<const std::string> cells,
                    std::vector<std::pair<std::string, nlohmann::json>>& out) {
  // Pairs only up to the shorter of the two spans; extra columns or cells are ignored, and pairs
  // are appended to out without clearing it.
  const std::size_t n = std::min(columns.size(), cells.size());
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(columns[i], nlohmann::json(cells[i]));
}

}  // namespace ov::tools

namespace ov::preview {

std::optional<std::string> next_target_set_name(const nlohmann::json& entry,
                                                std::size_t& position) {
  const nlohmann::json& sets = output::member(entry, "target_sets");
  if (!sets.is_array()) return std::nullopt;
  // Non-string entries are skipped but still consumed. E.g. ["a", 1, "b"] from position 0 gives
  // "a" (position 1), then "b" (position 3), then nullopt.
  while (position < sets.size()) {
    const nlohmann::json& s = sets[position++];
    if (s.is_string()) return s.get<std::string>();
  }
  return std::nullopt;
}

}  // namespace ov::preview

namespace ov::targets {

std::vector<std::string> attribute_cells(const nlohmann::json& target,
                                         std::span<const std::string> names) {
  const nlohmann::json& attrs = output::member(target, "attrs");
  std::vector<std::string> cells;
  cells.reserve(names.size());
  for (const auto& name : names) {
    const nlohmann::json& v = output::member(attrs, name);
    // An attribute that is missing or not a string shows as "-", so there is always one cell per
    // name.
    cells.push_back(v.is_string() ? v.get<std::string>() : "-");
  }
  return cells;
}

void target_rows(const nlohmann::json& targets, std::span<const std::string> names,
                 std::vector<output::Row>& rows) {
  if (!targets.is_array()) return;
  for (const auto& t : targets) {
    // Each row starts with key, address and name, followed by one attribute cell per requested
    // name, in the order of names.
    output::Row row = {output::field_cell(t, "key"), output::field_cell(t, "address"),
                       output::field_cell(t, "name")};
    for (auto& cell : attribute_cells(t, names)) row.push_back(std::move(cell));
    rows.push_back(std::move(row));
  }
}

}  // namespace ov::targets

namespace ov::suite {

void file_entries(const std::map<std::string, std::string>& files,
                  std::vector<nlohmann::json>& out) {
  // std::map iterates in key order, so entries come out sorted by path.
  for (const auto& [path, content] : files)
    out.push_back(nlohmann::json{{"path", path}, {"content", content}});
}

std::optional<std::pair<std::int64_t, std::string>> next_failed_try(const nlohmann::json& tries,
                                                                    std::size_t& position) {
  if (!tries.is_array()) return std::nullopt;
  while (position < tries.size()) {
    const nlohmann::json& t = tries[position++];
    const nlohmann::json& result = output::member(t, "result");
    // The test run's id becomes a request path: an empty one names no test run.
    const std::string* run = api::usable_id(t, "test_run");
    if (!result.is_string() || !run) continue;
    const auto& r = result.get_ref<const std::string&>();
    // Only unknown, failed and error results count as failed tries. Other results, and entries
    // without a usable test run, are skipped but still consumed.
    if (r != "unknown" && r != "failed" && r != "error") continue;
    // The try number falls back to 1 when it is missing or not an exact 64-bit integer.
    return std::pair{output::exact_int64(output::member(t, "try")).value_or(1), *run};
  }
  return std::nullopt;
}

}  // namespace ov::suite

namespace ov::runner {

// Rows in the "-" group sort after every named group. Named groups compare by name first; rows
// within the same group, or two "-" rows, compare by their cells.
std::strong_ordering row_order(const GroupedRow& a, const GroupedRow& b) {
  const bool a_none = a.group == "-", b_none = b.group == "-";
  if (a_none != b_none) return a_none ? std::strong_ordering::greater : std::strong_ordering::less;
  if (!a_none) {
    if (auto c = a.group <=> b.group; c != 0) return c;
  }
  return a.cells <=> b.cells;
}

}  // namespace ov::runner
