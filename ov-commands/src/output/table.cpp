/*
 * Turns JSON answers into aligned plain-text tables and key/value blocks. Each Column pairs a
 * header with a key: a key starting with "/" is a JSON Pointer into the element, and any other key
 * names a top-level member. Keys ending in "_at" go through shorten_timestamp. Cell text follows
 * fixed rules: booleans become yes/no, numbers use compact JSON, and empty or missing values
 * become "-". Arrays are comma-joined, and objects show their display_name or k=v pairs. Widths
 * are counted in Unicode scalars on the same shown_text form that is printed, so columns line up
 * with what the reader sees.
 */
#include "ov/commands/output/table.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/terminal.hpp"
#include "ov/core/json_text.hpp"
#include "ov/core/selector.hpp"
#include "ov/core/utf8.hpp"

namespace ov::output {

namespace {

// Trailing White_Space, tabs and no-break spaces included, never ends a table line.
void trim_end(std::string& line, std::size_t from) {
  // The tail is only the part this call appended, so lines written earlier into the same buffer
  // are never touched.
  const std::string_view tail(line.data() + from, line.size() - from);
  const std::string_view trimmed = utf8::trim(tail);
  // utf8::trim trims both ends; only the end may go, so keep everything before the trimmed
  // text's end (an all-blank tail goes whole).
  const std::size_t keep =
      trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() + trimmed.size() - tail.data());
  // Example: a tail of "ab  " trims to "ab", so keep is 2 and the two trailing spaces are dropped.
  line.resize(from + keep);
}

// A key such as "started_at", or a pointer whose last token ends in "_at", selects time_cell in
// list_table_cells.
bool ends_with_at(std::string_view key) { return key.size() >= 3 && key.ends_with("_at"); }

// One reference token of a JSON Pointer with "~1" and "~0" undone; false for a bad escape.
bool unescape_token(std::string_view token, std::string& out) {
  // The buffer is reused across tokens by resolve_pointer, so it must hold only the current token.
  out.clear();
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '~') {
      out.push_back(token[i]);
      continue;
    }
    // A lone "~" at the end of a token is a bad escape, and the whole pointer then resolves to
    // nothing.
    if (i + 1 == token.size()) return false;
    // Escapes are undone in one left-to-right pass. So "a~1b" gives "a/b", and "~01" gives "~1"
    // rather than "/".
    const char next = token[++i];
    if (next == '0') {
      out.push_back('~');
    } else if (next == '1') {
      out.push_back('/');
    } else {
      return false;
    }
  }
  return true;
}

// Walks the pointer one token at a time from the root. An empty pointer returns the root itself.
// Any missing member, bad index, scalar met midway or bad escape returns nullptr.
const nlohmann::json* resolve_pointer(const nlohmann::json& root, std::string_view pointer) {
  const nlohmann::json* at = &root;
  std::string token;
  std::size_t pos = 0;  // at a "/"
  while (pos < pointer.size()) {
    // The search starts past the slash at pos. For "/runner/name" the first token is "runner" (pos
    // 0, next 7), then "name" (pos 7, next npos).
    const std::size_t next = pointer.find('/', pos + 1);
    const std::string_view raw = pointer.substr(
        pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1);
    // A trailing slash leaves a final empty token: "/a/" looks up "a" and then the member named
    // "".
    pos = next == std::string_view::npos ? pointer.size() : next;
    if (!unescape_token(raw, token)) return nullptr;
    if (at->is_object()) {
      const auto it = at->find(token);
      if (it == at->end()) return nullptr;
      at = &*it;
    } else if (at->is_array()) {
      // An index must be plain digits with no leading zero, so "0" passes and "01" and "-" fail.
      // The cap of 18 digits keeps stoull below its overflow range.
      if (token.empty() || token.size() > 18 ||
          !std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          (token.size() > 1 && token[0] == '0')) {
        return nullptr;
      }
      const std::size_t index = std::stoull(token);
      // An index past the end yields nullptr instead of indexing the array.
      if (index >= at->size()) return nullptr;
      at = &(*at)[index];
    } else {
      // Strings, numbers, booleans and null have no children, so any further token fails.
      return nullptr;
    }
  }
  return at;
}

void append_cell_text(std::string& out, const nlohmann::json& value);

// Joins with a bare comma: {"a=1","b=2"} gives "a=1,b=2".
std::string joined(const std::vector<std::string>& parts) {
  return fmt::format("{}", fmt::join(parts, ","));
}

}  // namespace

// Counts Unicode scalars, not bytes, so a two-byte "é" adds one to the width.
std::vector<std::size_t> header_widths(const std::vector<std::string>& headers) {
  std::vector<std::size_t> widths;
  widths.reserve(headers.size());
  for (const auto& h : headers) widths.push_back(utf8::count_scalars(h));
  return widths;
}

// Every cell except the last is padded to its column width plus a two-space gap. A cell wider than
// its column still gets two spaces, and a cell with no width entry uses its own length. Example:
// widths {4,3} and cells {"ab","x"} give "ab", four spaces, then "x".
void render_table_line(std::span<const std::size_t> widths, std::span<const std::string> cells,
                       std::string& out) {
  // Marks where this line starts so trim_end only looks at this line.
  const std::size_t start = out.size();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // A line break or carriage return in a cell could fake rows on a terminal.
    const std::string cell = shown_text(cells[i], Stream::out, LineFeeds::escape);
    out += cell;
    if (i + 1 < cells.size()) {
      // Measured after shown_text, the same way render_table measures, so the padding matches the
      // printed text.
      const std::size_t count = utf8::count_scalars(cell);
      const std::size_t width = i < widths.size() ? widths[i] : count;
      out.append(width > count ? width - count + 2 : 2, ' ');
    }
  }
  // Trailing empty cells would leave padding after the last visible cell; trimming removes it.
  trim_end(out, start);
  out.push_back('\n');
}

// Works in two passes. Widths come first, from the headers and every row's shown cells. Then the
// header line and each row are rendered. No rows gives the header line alone, and a row shorter
// than the headers simply ends early.
std::string render_table(const std::vector<std::string>& headers, std::span<const Row> rows) {
  std::vector<std::size_t> widths = header_widths(headers);
  for (const Row& row : rows) {
    // A row longer than the headers gets columns of its own rather than losing cells.
    if (row.size() > widths.size()) widths.resize(row.size(), 0);
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::string cell = shown_text(row[i], Stream::out, LineFeeds::escape);
      widths[i] = std::max(widths[i], utf8::count_scalars(cell));
    }
  }
  std::string out;
  render_table_line(widths, headers, out);
  for (const Row& row : rows) render_table_line(widths, row, out);
  return out;
}

// One cell per column, in column order.
Row list_table_cells(const nlohmann::json& element, std::span<const Column> columns) {
  Row row;
  row.reserve(columns.size());
  for (const Column& c : columns)
    row.push_back(ends_with_at(c.key) ? time_cell(element, c.key) : field_cell(element, c.key));
  return row;
}

std::vector<Row> list_table_rows(const nlohmann::json& elements, std::span<const Column> columns) {
  std::vector<Row> rows;
  // A non-array value, such as null when items is missing, gives no rows, so only the header line
  // is printed.
  if (!elements.is_array()) return rows;
  rows.reserve(elements.size());
  for (const auto& e : elements) rows.push_back(list_table_cells(e, columns));
  return rows;
}

std::string render_list_table(const nlohmann::json& value, std::span<const Column> columns) {
  std::vector<std::string> headers;
  headers.reserve(columns.size());
  for (const Column& c : columns) headers.emplace_back(c.header);
  return render_table(headers, list_table_rows(value, columns));
}

// JSON mode prints the whole answer. Otherwise the top-level "items" member is tabulated.
Result<void> print_list(CommandContext& ctx, const nlohmann::json& answer,
                        std::span<const Column> columns) {
  if (ctx.json) return print_json(ctx, answer);
  // A missing items member, or an answer that is not an object, falls back to this null, which
  // renders the header line only.
  static const nlohmann::json null_value;
  const nlohmann::json* items = answer.is_object() ? select(answer, "items") : nullptr;
  return write_out(ctx, render_list_table(items ? *items : null_value, columns));
}

// Labels are padded to the longest label, then a colon and at least one space follow. Values keep
// their line feeds, unlike table cells.
std::string render_key_values(std::span<const KeyValueLine> lines) {
  std::size_t width = 0;
  // Width is counted in bytes here, not scalars. Example: labels "run" and "suite run" give width
  // 9, so "run:" is followed by 7 spaces.
  for (const auto& l : lines) width = std::max(width, l.label.size());
  std::string out;
  for (const auto& l : lines) {
    out += l.label;
    out.push_back(':');
    out.append(width - l.label.size() + 1, ' ');
    out += shown_text(l.value, Stream::out, LineFeeds::keep);
    out.push_back('\n');
  }
  return out;
}

// A key starting with "/" is resolved as a JSON Pointer. Any other key is one top-level member,
// and a non-object element gives nullptr.
const nlohmann::json* select(const nlohmann::json& element, std::string_view key) {
  if (key.starts_with('/')) return resolve_pointer(element, key);
  if (!element.is_object()) return nullptr;
  const auto it = element.find(key);
  return it == element.end() ? nullptr : &*it;
}

namespace {

// Recurses into arrays, joining elements with ",". Example: [true,"",3] gives "yes,-,3".
void append_cell_text(std::string& out, const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::boolean: out += value.get<bool>() ? "yes" : "no"; return;
    case T::number_integer:
    case T::number_unsigned:
    // All three number kinds are written as compact JSON text.
    case T::number_float: out += json::to_compact(value); return;
    case T::string: {
      const auto& s = value.get_ref<const std::string&>();
      out += s.empty() ? "-" : shown_text(s, Stream::out, LineFeeds::keep);
      return;
    }
    case T::array: {
      // An empty array, at the top or nested, shows "-".
      if (value.empty()) {
        out += "-";
        return;
      }
      bool first = true;
      for (const auto& e : value) {
        if (!first) out.push_back(',');
        first = false;
        append_cell_text(out, e);
      }
      return;
    }
    case T::object: {
      // An object with a string display_name shows only that name.
      const auto it = value.find("display_name");
      if (it != value.end() && it->is_string()) {
        out += shown_text(it->get_ref<const std::string&>(), Stream::out, LineFeeds::keep);
        return;
      }
      if (value.empty()) {
        out += "-";
        return;
      }
      // Otherwise every member is shown as k=v in the object's iteration order. Example:
      // {"a":1,"b":false} gives "a=1,b=no".
      out += joined(object_cell_pairs(value));
      return;
    }
    // Null and any other value type show "-".
    default: out += "-"; return;
  }
}

}  // namespace

std::string cell_text(const nlohmann::json& value) {
  std::string out;
  append_cell_text(out, value);
  return out;
}

// A key that selects nothing shows "-".
std::string field_cell(const nlohmann::json& element, std::string_view key) {
  const nlohmann::json* v = select(element, key);
  return v ? cell_text(*v) : std::string("-");
}

// A missing field gives "-", which shorten_timestamp returns unchanged because it is shorter than
// 20 characters.
std::string time_cell(const nlohmann::json& element, std::string_view key) {
  return shorten_timestamp(field_cell(element, key));
}

// Keys go through shown_text and values through cell_text. A non-object gives an empty list.
std::vector<std::string> object_cell_pairs(const nlohmann::json& object) {
  std::vector<std::string> pairs;
  if (!object.is_object()) return pairs;
  for (const auto& [k, v] : object.items()) {
    pairs.push_back(
        fmt::format("{}={}", shown_text(k, Stream::out, LineFeeds::keep), cell_text(v)));
  }
  return pairs;
}

// When selector::from_table yields nothing, the value is shown as an ordinary cell. An empty
// selector reads as "(all hosts)". Any other selector is shown as compact JSON.
std::string selector_cell_text(const nlohmann::json& value) {
  const auto selector = selector::from_table(value);
  if (!selector) return cell_text(value);
  if (selector->empty()) return "(all hosts)";
  return shown_text(json::to_compact(value), Stream::out, LineFeeds::keep);
}

// Keys and string values are used as they stand, and a non-string value leaves the right side
// empty: {"a":1} gives "a=". A non-object gives an empty list.
std::vector<std::string> label_pair(const nlohmann::json& labels) {
  std::vector<std::string> pairs;
  if (!labels.is_object()) return pairs;
  for (const auto& [k, v] : labels.items())
    pairs.push_back(fmt::format("{}={}", k, v.is_string() ? v.get_ref<const std::string&>() : ""));
  return pairs;
}

// Non-string elements are skipped, and a non-array gives an empty list.
std::vector<std::string> collect_json_strings(const nlohmann::json& values) {
  std::vector<std::string> out;
  if (!values.is_array()) return out;
  for (const auto& v : values)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

}  // namespace ov::output
