/*
 * Prints the answers of the test, monitor, exploration and usage commands. List printers hand a
 * fixed column set to print_list, which tabulates the answer's "items". Show printers build a
 * key/value block, plus sub-tables for non-empty arrays, inside a lambda given to print_text. That
 * lambda captures the answer by reference. Column keys starting with "/" reach into nested
 * objects, and keys ending in "_at" become shortened timestamps. The ov::test and ov::usage
 * helpers at the end filter runs, build the history text and pick agents that report usage.
 */
#include "ov/commands/output/test_printers.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"

namespace ov::output {

namespace {

// Each entry is a header followed by the key it reads.
constexpr Column test_columns[] = {{"NAME", "name"},
                                   {"OWNER", "owner"},
                                   {"TARGET", "target"},
                                   {"TIMEOUT", "timeout"},
                                   {"MONITORS", "monitors"}};
// "started_at" ends in "_at", so the STARTED column is shortened through time_cell.
constexpr Column test_run_columns[] = {
    {"RUN", "id"},         {"MONITOR", "monitor"}, {"SUITE RUN", "suite_run"},
    {"RUNNER", "runner"},  {"RESULT", "result"},   {"STARTED", "started_at"},
    {"MS", "duration_ms"}, {"MESSAGE", "message"}};
// "/runner/name" reads the name inside the nested runner object. UNTIL is shortened because its
// key ends in "_at".
constexpr Column explore_session_columns[] = {{"SESSION", "id"},
                                              {"RUNNER", "/runner/name"},
                                              {"START URL", "start_url"},
                                              {"UNTIL", "expires_at"}};
constexpr Column explore_runner_columns[] = {
    {"RUNNER", "name"},           {"PAIRED", "paired"},          {"ONLINE", "online"},
    {"DESKTOP", "desktop"},       {"SESSIONS", "open_sessions"}, {"MAX", "sessions"},
    {"LAST SEEN", "last_seen_at"}};
// The run counts come from the nested "runners" object. A missing count shows "-".
constexpr Column monitor_columns[] = {{"NAME", "name"},
                                      {"TEST", "test"},
                                      {"ENV", "environment"},
                                      {"OWNER", "owner"},
                                      {"INTERVAL", "interval"},
                                      {"RUNNERS", "/runners/total"},
                                      {"PASSED", "/runners/passed"},
                                      {"FAILED", "/runners/failed"},
                                      {"ERROR", "/runners/error"},
                                      {"STALE", "/runners/stale"},
                                      {"LAST RUN", "last_run_at"}};
constexpr Column monitor_run_columns[] = {{"RUNNER", "/runner/name"},
                                          {"RESULT", "result"},
                                          {"MS", "duration_ms"},
                                          {"RUN", "run_id"},
                                          {"MESSAGE", "message"}};
constexpr Column monitor_summary_columns[] = {{"MONITOR", "name"},
                                              {"INTERVAL", "interval"},
                                              {"RUNNERS", "/runners/total"},
                                              {"FAILED", "/runners/failed"},
                                              {"LAST RUN", "last_run_at"}};
constexpr Column recent_run_columns[] = {
    {"RUN", "id"},        {"MONITOR", "monitor"}, {"SUITE RUN", "suite_run"},
    {"RUNNER", "runner"}, {"RESULT", "result"},   {"STARTED", "started_at"}};
// LAST RUN is a time cell because of its key, "started_at", not because of its header.
constexpr Column runner_state_columns[] = {{"RUNNER", "host"},
                                           {"RESULT", "result"},
                                           {"STALE", "stale"},
                                           {"LAST RUN", "started_at"},
                                           {"MESSAGE", "message"}};
// These pointers end in "last_collection", not "_at", so COLLECTED is shown as stored, without
// shortening. PRODUCTS is an array and becomes a comma-joined cell.
constexpr Column usage_columns[] = {{"HOST", "host_name"},
                                    {"COLLECTED", "/runner/usage/last_collection"},
                                    {"PRODUCTS", "/runner/usage/products"},
                                    {"ERROR", "/runner/usage/error"}};

// Milliseconds as seconds with one decimal ("1.2s"), "-" for anything but an integer.
std::string seconds_cell(const nlohmann::json& ms) {
  // Only a value that exact_int64 accepts is converted. Example: 1234 gives "1.2s" and 60000 gives
  // "60.0s".
  const auto n = exact_int64(ms);
  if (!n) return "-";
  return fmt::format("{:.1f}s", static_cast<double>(*n) / 1000.0);
}

// Each array element goes through cell_text: ["a","b"] with ", " gives "a, b". A non-array gives
// an empty string.
std::string joined_cells(const nlohmann::json& values, std::string_view separator) {
  std::vector<std::string> cells;
  if (values.is_array())
    for (const auto& v : values) cells.push_back(cell_text(v));
  return fmt::format("{}", fmt::join(cells, separator));
}

}  // namespace

// The list printers differ only in the column set they pass.
Result<void> print_test_list(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, test_columns);
}
Result<void> print_test_runs(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, test_run_columns);
}
Result<void> print_explore_sessions(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, explore_session_columns);
}
Result<void> print_explore_runners(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, explore_runner_columns);
}
Result<void> print_monitor_list(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, monitor_columns);
}
Result<void> print_monitor_runs(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, monitor_run_columns);
}

// Shows the test's fields and its selector. Monitor summaries and recent runs are added as tables
// only when those arrays are non-empty.
Result<void> print_test_show(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    std::vector<KeyValueLine> block;
    // field_cell shows "-" for any of these fields that is missing.
    for (std::string_view key : {"name", "owner", "path", "target", "timeout"})
      block.push_back({std::string(key), field_cell(answer, key)});
    block.push_back({"selector", cell_text(member(answer, "selector"))});
    std::string out = render_key_values(block);
    const nlohmann::json& monitors = member(answer, "monitor_summaries");
    // The leading "\n" adds a blank line, since every block and table line already ends in a
    // newline.
    if (non_empty_array(monitors))
      out += "\n" + render_list_table(monitors, monitor_summary_columns);
    const nlohmann::json& runs = member(answer, "recent_runs");
    if (non_empty_array(runs)) out += "\n" + render_list_table(runs, recent_run_columns);
    return out;
  });
}

Result<void> print_test_history(CommandContext& ctx, const nlohmann::json& answer,
                                std::string_view name, std::uint16_t days) {
  // The text comes from test::print_history below.
  return print_text(ctx, answer, [&] { return test::print_history(name, answer, days); });
}

Result<void> print_explore_pairing(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    // expires_at is read with field_cell, not time_cell, so it is printed as stored.
    return fmt::format(
        "Run on the computer to lend (until {}; the code works once):\n\n  {}\n\nIt serves your "
        "exploration sessions until stopped with Ctrl-C.\n",
        field_cell(answer, "expires_at"), field_cell(answer, "command"));
  });
}

Result<void> print_monitor_show(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    std::vector<KeyValueLine> block;
    // Labels and order here set the layout of the monitor block. render_key_values pads them all
    // to the longest label, "last run".
    for (std::string_view key : {"name", "owner", "path", "test", "environment"})
      block.push_back({std::string(key), field_cell(answer, key)});
    block.push_back({"params", cell_text(member(answer, "params"))});
    block.push_back({"interval", field_cell(answer, "interval")});
    block.push_back({"timeout", field_cell(answer, "timeout")});
    block.push_back({"selector", cell_text(member(answer, "selector"))});
    block.push_back({"runners", cell_text(member(answer, "runners"))});
    // The last run is the one timestamp in the block that is shortened.
    block.push_back({"last run", time_cell(answer, "last_run_at")});
    std::string out = render_key_values(block);
    const nlohmann::json& unplaced = member(answer, "unplaced_reason");
    // Added only when the reason is a string, directly after the block.
    if (unplaced.is_string()) out += fmt::format("unplaced: {}\n", unplaced.get<std::string>());
    const nlohmann::json& states = member(answer, "runner_states");
    // Runner states are tabulated only when the array has entries.
    if (non_empty_array(states)) out += "\n" + render_list_table(states, runner_state_columns);
    return out;
  });
}

Result<void> print_usage_list(CommandContext& ctx, const nlohmann::json& hosts) {
  return print_text(ctx, hosts, [&] {
    // The host count is the array's size, or 0 for a non-array. In that case the table above has a
    // header line only.
    return render_list_table(hosts, usage_columns) +
           fmt::format("hosts collecting: {}\n", hosts.is_array() ? hosts.size() : 0);
  });
}

Result<void> print_usage_show(CommandContext& ctx, const nlohmann::json& view) {
  return print_text(ctx, view, [&] {
    const nlohmann::json& collects = member(view, "collects");
    const nlohmann::json& health = member(view, "health");
    // A null collects member means the host collects nothing, and a single line replaces the whole
    // block.
    if (collects.is_null())
      return fmt::format("{} collects no usage\n", cell_text(member(view, "host")));
    std::vector<KeyValueLine> block = {{"host", cell_text(member(view, "host"))}};
    // These four settings are read from collects, not from the view itself.
    for (std::string_view key : {"object", "interval", "port", "unmapped"})
      block.push_back({std::string(key), cell_text(member(collects, key))});
    // Collection health comes from the separate "health" member, and its time is shortened.
    block.push_back({"collected", time_cell(health, "last_collection")});
    block.push_back({"products seen", cell_text(member(health, "products"))});
    block.push_back({"error", cell_text(member(health, "error"))});
    std::string out = render_key_values(block);
    const nlohmann::json& products = member(collects, "products");
    if (non_empty_array(products)) {
      out += "\nproducts:\n";
      // Each product is written on its own indented line, as its name followed by its match
      // entries joined with ", ".
      for (const auto& p : products)
        out += fmt::format("  {} {}\n", cell_text(member(p, "name")),
                           joined_cells(member(p, "match"), ", "));
    }
    // The domains sit under collects.web. When they are empty or absent, the "no web domains" line
    // is printed instead.
    const nlohmann::json& domains = member(member(collects, "web"), "domains");
    if (non_empty_array(domains))
      out += fmt::format("\nweb domains (nothing else is recorded):\n  {}\n",
                         joined_cells(domains, ", "));
    else
      out += "\nno web domains: no browser is observed\n";
    return out;
  });
}

// The six cells follow print_history's headers, DAY through P95. The percentiles are shown as
// seconds.
Row test_history_row(const nlohmann::json& day) {
  return {field_cell(day, "day"),
          field_cell(day, "passed"),
          field_cell(day, "failed"),
          field_cell(day, "error"),
          seconds_cell(member(day, "p50_ms")),
          seconds_cell(member(day, "p95_ms"))};
}

}  // namespace ov::output

namespace ov::test {

std::vector<nlohmann::json> filter_results(std::vector<nlohmann::json> runs) {
  // Only runs whose result is exactly "passed" are removed. Runs with a missing or non-string
  // result are kept.
  std::erase_if(runs, [](const nlohmann::json& run) {
    const nlohmann::json& result = output::member(run, "result");
    return result.is_string() && result.get_ref<const std::string&>() == "passed";
  });
  return runs;
}

// Path and content are moved out of the vector passed in by value, so the caller's strings are not
// copied again.
std::vector<nlohmann::json> module_files_to_json(
    std::vector<std::pair<std::string, std::string>> files) {
  std::vector<nlohmann::json> out;
  out.reserve(files.size());
  for (auto& [path, content] : files)
    out.push_back(nlohmann::json{{"path", std::move(path)}, {"content", std::move(content)}});
  return out;
}

// Writes one section per environment item: a summary line, an optional flaky share, and an
// indented day table. The footer closes the text. A missing or empty items member gives a single
// line instead.
std::string print_history(std::string_view name, const nlohmann::json& answer, std::uint16_t days) {
  using output::integer_of;
  using output::member;
  const nlohmann::json& items = member(answer, "items");
  if (!output::non_empty_array(items))
    return fmt::format("{}: no kept runs in the last {} days\n", name, days);
  std::string out;
  for (const auto& item : items) {
    const nlohmann::json& env = member(item, "environment");
    const std::string label =
        env.is_string() ? fmt::format("environment {}", env.get<std::string>()) : "no environment";
    // When there are no final cases, the flaky part is left out, which also keeps the share from
    // dividing by zero.
    const std::int64_t final_cases = integer_of(member(item, "final_cases"));
    std::string flaky;
    if (final_cases != 0) {
      const std::int64_t flaky_cases = integer_of(member(item, "flaky_cases"));
      // Example: 1 flaky of 4 final cases gives "; flaky 1 of 4 suite run case(s) (25%)".
      flaky =
          fmt::format("; flaky {} of {} suite run case(s) ({:.0f}%)", flaky_cases, final_cases,
                      static_cast<double>(flaky_cases) * 100.0 / static_cast<double>(final_cases));
    }
    out +=
        fmt::format("{}: {} run(s), {} passed, {} failed, {} error{}\n", label,
                    integer_of(member(item, "runs")), integer_of(member(item, "passed")),
                    integer_of(member(item, "failed")), integer_of(member(item, "error")), flaky);
    std::vector<output::Row> rows;
    const nlohmann::json& day_list = member(item, "days");
    if (day_list.is_array())
      for (const auto& d : day_list) rows.push_back(output::test_history_row(d));
    // Each day list is rendered as its own table, so column widths are worked out per environment.
    out += output::indent_lines(
        output::render_table({"DAY", "PASSED", "FAILED", "ERROR", "P50", "P95"}, rows));
    out += "\n";
  }
  // The footer appears once, after every section.
  out += fmt::format("kept runs of the last {} days only (durations of passed runs)\n", days);
  return out;
}

}  // namespace ov::test

namespace ov::usage {

std::vector<nlohmann::json> collect_items(const nlohmann::json& agents_answer) {
  std::vector<nlohmann::json> out;
  const nlohmann::json& items = output::member(agents_answer, "items");
  if (!items.is_array()) return out;
  // Keeps agents whose runner.usage is present and not null. A non-array items member gives an
  // empty list.
  for (const auto& a : items)
    if (!output::member(output::member(a, "runner"), "usage").is_null()) out.push_back(a);
  return out;
}

}  // namespace ov::usage
