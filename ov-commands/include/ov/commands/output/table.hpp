#pragma once
// Text for people: aligned tables, list tables read from JSON arrays by a column list, key-value
// blocks, and the one rule by which a JSON value becomes the text of a cell.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::output {

// One line of a table: one cell per header.
using Row = std::vector<std::string>;

// One column of a list table: its header, and the key of its cell in each element (a member
// name, or a JSON Pointer when it starts with "/").
struct Column {
  std::string_view header;
  std::string_view key;
};

// One line of a key-value block.
struct KeyValueLine {
  std::string label;
  std::string value;
};

// The table's text: the header line and one line per row, columns padded to the widest cell
// (counted in characters), two blanks apart, trailing white space removed, each line ending in
// "\n".
std::string render_table(const std::vector<std::string>& headers, std::span<const Row> rows);

// The character count of each header: the starting column widths.
std::vector<std::size_t> header_widths(const std::vector<std::string>& headers);

// Appends one table line for the given column widths.
void render_table_line(std::span<const std::size_t> widths, std::span<const std::string> cells,
                       std::string& out);

// The table of the columns' headers with one row per element when `value` is an array (else no
// rows).
std::string render_list_table(const nlohmann::json& value, std::span<const Column> columns);

// One row per element, in order.
std::vector<Row> list_table_rows(const nlohmann::json& elements, std::span<const Column> columns);

// The cells of one element: the time cell for keys ending in "_at", the field cell otherwise.
Row list_table_cells(const nlohmann::json& element, std::span<const Column> columns);

// JSON mode: the answer. Table mode: the list table of its "items".
Result<void> print_list(CommandContext& ctx, const nlohmann::json& answer,
                        std::span<const Column> columns);

// One line per item: label, ":", padding to the longest label (in bytes), a blank, the value.
std::string render_key_values(std::span<const KeyValueLine> lines);

// The value selected by a key (member name or JSON Pointer), or null when it selects nothing.
const nlohmann::json* select(const nlohmann::json& element, std::string_view key);

// The cell text of a JSON value: "-" for null and empty values, "yes"/"no", numbers as JSON
// writes them, arrays joined with ",", objects by their "display_name" or as key=value pairs.
std::string cell_text(const nlohmann::json& value);

// "-" when the key selects nothing, else the cell text of what it selects.
std::string field_cell(const nlohmann::json& element, std::string_view key);

// The field cell, shortened to seconds in UTC with a "Z" when it is a timestamp.
std::string time_cell(const nlohmann::json& element, std::string_view key);

// A timestamp text (at least 20 bytes, "T" at byte 10) shortened to "YYYY-MM-DDTHH:MM:SSZ" in UTC;
// any other text unchanged.
std::string shorten_timestamp(std::string_view text);

// "key=value" per member, in key order.
std::vector<std::string> object_cell_pairs(const nlohmann::json& object);

// The cell of a label selector: "(all hosts)" for the empty one, compact JSON for others, the
// plain cell text for a value that is not a selector.
std::string selector_cell_text(const nlohmann::json& value);

// "key=value" per member of a label object (the value empty when it is not a string); no texts
// when `labels` is not an object.
std::vector<std::string> label_pair(const nlohmann::json& labels);

// The string elements of an array, in order; other elements and non-arrays give nothing.
std::vector<std::string> collect_json_strings(const nlohmann::json& values);

}  // namespace ov::output
