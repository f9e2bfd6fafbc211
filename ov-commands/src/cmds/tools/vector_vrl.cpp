/*
 * Runs a VRL program through a Vector plugin module in the WASM host, against events read from
 * files and with optional enrichment tables, and prints the result of each event. An events file
 * holds either one JSON value, where an array's elements become separate events, or one JSON value
 * per line. A table file holds either a JSON array of rows or a CSV with a header line.
 * run_vector_vrl puts the program, events and tables into one VrlRequest, fetches the module for
 * the chosen version, and runs it in a host that lasts only for that run. It then prints JSON or
 * text and returns 3 when compilation or any event failed.
 */
#include "ov/commands/cmds/tools/vector_vrl.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api_error.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/cmds/tools/module_fetch.hpp"
#include "ov/commands/conversions.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/core/json_read.hpp"
#include "ov/core/json_text.hpp"
#include "ov/core/utf8.hpp"
#include "ov/wasm/run.hpp"

namespace ov::tools {

namespace {

// The text cut at line feeds, a carriage return before one dropped; no empty last line after a
// final line feed.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // After a last line with no line feed the rest becomes empty and the loop ends, so "a\n" and
    // "a" both give just "a".
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Only a carriage return that came before a line feed is dropped: "a\r\nb\r" gives "a" and
    // "b\r".
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

// A line is blank when nothing is left after utf8::trim, so lines of spaces are skipped like empty
// ones.
bool is_blank(std::string_view line) { return utf8::trim(line).empty(); }

// The cells of a CSV line, each trimmed; no quoting, every comma separates.
std::vector<std::string> cells_of(std::string_view line) {
  std::vector<std::string> cells;
  // An empty line gives one empty cell, "a,,b" gives three cells with an empty middle one, and a
  // trailing comma gives an empty last cell.
  for (;;) {
    const auto comma = line.find(',');
    cells.emplace_back(utf8::trim(line.substr(0, comma)));
    if (comma == std::string_view::npos) return cells;
    line.remove_prefix(comma + 1);
  }
}

// The first non-blank line names the columns, and each later non-blank line becomes an object of
// column name to cell text, kept as strings. If two columns share a name, the later cell
// overwrites the earlier one.
std::expected<std::vector<wasm::EnrichmentRow>, std::string> read_csv_table(std::string_view text) {
  std::vector<std::string> columns;
  bool header = false;
  // The header counts as row 1 and blank lines are not counted, so the first data row is reported
  // as row 2 wherever it stands.
  std::size_t row_number = 1;
  std::vector<wasm::EnrichmentRow> rows;
  for (std::string_view line : split_lines(text)) {
    if (is_blank(line)) continue;
    if (!header) {
      columns = cells_of(line);
      header = true;
      continue;
    }
    ++row_number;
    const auto cells = cells_of(line);
    // For example, header "a,b" and line "1" give "row 2: 1 cells for 2 columns".
    if (cells.size() != columns.size()) {
      return std::unexpected(fmt::format("row {}: {} cells for {} columns", row_number,
                                         cells.size(), columns.size()));
    }
    nlohmann::json row = nlohmann::json::object();
    for (std::size_t i = 0; i < cells.size(); ++i) row[columns[i]] = cells[i];
    rows.push_back(std::move(row));
  }
  // Text with only blank lines has no header and is refused; a header with no data lines gives an
  // empty table.
  if (!header) return std::unexpected(std::string("an empty table"));
  return rows;
}

// Splits a --table value at its first "=" into name and file.
Result<std::pair<std::string, std::string>> split_table_arg(const std::string& value) {
  const auto eq = value.find('=');
  if (eq == std::string::npos) {
    return fail(errors::usage(fmt::format("--table {}: expected NAME=FILE", value)));
  }
  return std::pair{value.substr(0, eq), value.substr(eq + 1)};
}

}  // namespace

std::expected<std::vector<wasm::EnrichmentRow>, std::string> read_enrichment_table(
    std::string_view text) {
  // Only a JSON array is read as rows; text that fails to parse, or parses to any other JSON value
  // such as an object, is read as CSV instead.
  if (auto value = json::value_from_str(text); value && value->is_array()) {
    auto rows = table_rows(*value);
    if (!rows) return std::unexpected(rows.error().message());
    return std::move(*rows);
  }
  return read_csv_table(text);
}

// If the whole text parses as JSON, that value is used. Otherwise each non-blank line must parse
// on its own, and the first bad line fails with the shown path and its line number counted from 1,
// blank lines included.
Result<std::vector<nlohmann::json>> read_events(std::string_view text, std::string_view shown) {
  std::vector<nlohmann::json> events;
  if (auto value = json::value_from_str(text)) {
    if (value->is_array()) {
      for (auto& element : *value) events.push_back(std::move(element));
    } else {
      events.push_back(std::move(*value));
    }
    return events;
  }
  const auto lines = split_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (is_blank(lines[i])) continue;
    auto value = json::value_from_str(lines[i]);
    if (!value) {
      return fail(errors::usage(fmt::format("{}:{}: {}", shown, i + 1, value.error().full_text())));
    }
    events.push_back(std::move(*value));
  }
  return events;
}

// Diagnostics come first. Each result then gives its compact output line or "# dropped (abort)",
// and an error line if it has one, so one result can print both. The summary counts every result
// as an event but counts as errors only the results that carry an error.
std::string vrl_text_output(const wasm::VrlResponse& response) {
  std::string out = response.diagnostics_text;
  std::size_t errors = 0;
  for (const auto& result : response.results) {
    if (result.dropped) {
      out += "# dropped (abort)\n";
    } else if (result.output) {
      out += json::to_compact(*result.output) + "\n";
    }
    if (result.error) {
      out += fmt::format("# error: {}\n", *result.error);
      ++errors;
    }
  }
  out += fmt::format("# vector {} (vrl {}): {} event(s), {} error(s)\n", response.vector_version,
                     response.vrl_version, response.results.size(), errors);
  return out;
}

Result<int> run_vector_vrl(CommandContext& ctx, const VectorVrlArgs& args) {
  wasm::VrlRequest request;
  // The version is resolved before any file is read, so a bad version fails before a missing file
  // does.
  TRY_ASSIGN(const auto version, agent_version(ctx, args.version, "vector"));
  TRY_ASSIGN(request.program, file::read_text_file(ctx.cwd / args.program));
  // Events from all the --events files are joined in the order the files were given.
  for (const auto& events : args.events) {
    const auto path = ctx.cwd / events;
    TRY_ASSIGN(const auto text, file::read_text_file(path));
    TRY_ASSIGN(auto read, read_events(text, file::display_path(path)));
    for (auto& event : read) request.events.push_back(std::move(event));
  }
  for (const auto& table : args.tables) {
    TRY_ASSIGN(const auto name_file, split_table_arg(table));
    TRY_ASSIGN(const auto text, file::read_text_file(ctx.cwd / name_file.second));
    auto rows = read_enrichment_table(text);
    if (!rows) return fail(errors::usage(fmt::format("--table {}: {}", table, rows.error())));
    // A table name given twice keeps the rows of the later --table.
    request.enrichment_tables[name_file.first] = std::move(*rows);
  }
  request.default_time = args.time;
  request.timezone = args.timezone;

  // The module is fetched before the host is made, so a failed fetch never starts the host.
  TRY_ASSIGN(const auto module, fetch_plugin_module(ctx, "vector", version, "vrl"));
  wasm::VrlResponse response;
  {
    // The host, with its epoch thread, lives for the run alone.
    TRY_ASSIGN(auto host, plugin_host(ctx));
    TRY_ASSIGN(response, wasm::run_vrl_program(host, module, std::move(request)));
  }

  // Output is printed either way; a program that did not compile, or any event that ended in
  // error, only turns the exit code into 3.
  bool failed = !response.compiled;
  for (const auto& result : response.results) failed = failed || result.error.has_value();
  if (ctx.json) {
    TRY(output::print_json(ctx, wasm::serialize_vrl_response(response)));
  } else {
    TRY(output::write_out(ctx, vrl_text_output(response)));
  }
  return failed ? 3 : 0;
}

}  // namespace ov::tools
