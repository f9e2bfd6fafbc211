/*
 * Prints answers about connections, connectors, environments, secrets and inventory, and holds
 * small helpers used by other commands: the connection API path, trimming of a trailing newline,
 * and a line-based CSV reader for enrichment data. Plain lists go through print_list with a column
 * table. Lists whose columns need computed values go through print_derived_list, which edits a
 * copy of the items before rendering. Show printers combine key/value blocks with nested tables,
 * and the connection show reuses the approval run block. The CSV reader keeps state: csv_row_state
 * reads the header once, then each enrichment_csv_row call takes the next non-blank line.
 */
#include "ov/commands/api.hpp"
#include "ov/commands/output/connection_printers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ov/commands/output/change_summary.hpp"
#include "ov/commands/output/family_helpers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/core/canonical_json.hpp"
#include "ov/core/utf8.hpp"

namespace ov::output {

namespace {

constexpr Column inventory_columns[] = {{"KEY", "key"},
                                        {"HOST", "host"},
                                        {"LABELS", "labels"},
                                        {"AGENTS", "agents"},
                                        {"LAST SEEN", "last_seen_at"}};
constexpr Column environment_columns[] = {{"NAME", "name"},         {"OWNER", "owner"},
                                          {"SELECTOR", "selector"}, {"VALUES", "value_names"},
                                          {"SUITES", "suites"},     {"MONITORS", "monitors"}};
constexpr Column connector_columns[] = {{"NAME", "name"},           {"ONLINE", "online"},
                                        {"VERSION", "version"},     {"ASSURANCE", "assurance"},
                                        {"INSTANCES", "instances"}, {"LAST SEEN", "last_seen_at"}};
// Unlike the plain member names elsewhere, the last two keys are slash paths into the nested
// referenced_by object.
constexpr Column secret_columns[] = {{"NAME", "name"},
                                     {"OWNER", "owner"},
                                     {"CURRENT", "current_version"},
                                     {"MIN ASSURANCE", "min_assurance"},
                                     {"SPEC REFS", "/referenced_by/spec_objects"},
                                     {"AGENTS", "/referenced_by/agents"}};
constexpr Column delivery_columns[] = {{"TIME", "ts"},         {"VERSION", "version"},
                                       {"HOST", "host"},       {"AGENT", "agent_id"},
                                       {"CHANNEL", "channel"}, {"ASSURANCE", "assurance"}};
// "last" and "held" are not members of the answer. print_connection_list derives them for each
// item before rendering.
constexpr Column connection_columns[] = {{"NAME", "name"},       {"KIND", "kind"},
                                         {"KEYS", "label_keys"}, {"ENABLED", "enabled"},
                                         {"LAST RUN", "last"},   {"HELD", "held"}};
// "hosts" and "agents" are copied out of each run's effect by print_connection_runs.
constexpr Column connection_run_columns[] = {
    {"ID", "id"},         {"TRIGGER", "trigger"},   {"STATE", "state"},       {"HOSTS", "hosts"},
    {"AGENTS", "agents"}, {"EXCEEDED", "exceeded"}, {"CREATED", "created_at"}};
// "ready" and "version" are computed by print_connector_workloads, and "reason" is blanked there
// when it is null.
constexpr Column workload_columns[] = {
    {"NAME", "name"},       {"STATE", "state"}, {"REASON", "reason"},  {"VERSION", "version"},
    {"APPLIED", "applied"}, {"READY", "ready"}, {"REMOVED", "removed"}};
constexpr Column secret_version_columns[] = {{"VERSION", "version"},
                                             {"STATE", "state"},
                                             {"BY", "created_by"},
                                             {"AT", "created_at"},
                                             {"COMMENT", "comment"}};
// "pods" shows a count, because print_connector_show replaces each workload's pods array with its
// size.
constexpr Column connector_workload_columns[] = {{"NAME", "name"},
                                                 {"MANAGED", "managed"},
                                                 {"REPLICAS", "replicas"},
                                                 {"READY", "ready_replicas"},
                                                 {"PODS", "pods"}};
constexpr Column condition_columns[] = {{"TYPE", "type"}, {"MESSAGE", "message"}};
// These columns are applied to the answer's "instance_list" member.
constexpr Column instance_columns[] = {{"HOST", "host"},       {"WORKLOAD", "workload"},
                                       {"HEALTH", "health"},   {"SYNC", "sync"},
                                       {"VERSION", "version"}, {"FLAGS", "flags"}};
constexpr Column runner_columns[] = {
    {"RUNNER", "host"}, {"AGENT", "agent_id"}, {"BROWSER", "browser"}, {"LABELS", "labels"}};

// The list table of a copy of "items" in which `derive` has set members of each object item.
template <class Derive, std::size_t N>
Result<void> print_derived_list(CommandContext& ctx, const nlohmann::json& answer,
                                const Column (&columns)[N], Derive&& derive) {
  // items is a copy, so the edits made by derive never touch the answer passed to print_text.
  // Items that are not objects are rendered as they are.
  return print_text(ctx, answer, [&] {
    nlohmann::json items = member(answer, "items");
    if (items.is_array())
      for (auto& item : items)
        if (item.is_object()) derive(item);
    return render_list_table(items, columns);
  });
}

const nlohmann::json& secret_ref(const nlohmann::json& value) { return member(value, "secretRef"); }

}  // namespace

Result<void> print_inventory_records(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, inventory_columns);
}
Result<void> print_environment_list(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, environment_columns);
}
Result<void> print_connectors(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, connector_columns);
}
Result<void> print_secret_list(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, secret_columns);
}
Result<void> print_secret_deliveries(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, delivery_columns);
}

Result<void> print_connection_list(CommandContext& ctx, const nlohmann::json& answer) {
  return print_derived_list(ctx, answer, connection_columns, [](nlohmann::json& item) {
    // The last run's state becomes "last". "held" is true exactly when held_run is an object.
    nlohmann::json last = member(member(item, "last_run"), "state");
    const bool held = member(item, "held_run").is_object();
    item["last"] = std::move(last);
    item["held"] = held;
  });
}

Result<void> print_connection_runs(CommandContext& ctx, const nlohmann::json& answer) {
  return print_derived_list(ctx, answer, connection_run_columns, [](nlohmann::json& item) {
    const nlohmann::json effect = member(item, "effect");
    item["agents"] = member(effect, "agents_changed");
    item["hosts"] = member(effect, "hosts_changed");
  });
}

Result<void> print_connector_workloads(CommandContext& ctx, const nlohmann::json& answer) {
  return print_derived_list(ctx, answer, workload_columns, [](nlohmann::json& item) {
    const nlohmann::json& status = member(item, "status");
    // Example: ready_replicas 2 and replicas 3 give "2/3".
    std::string ready = fmt::format("{}/{}", integer_of(member(status, "ready_replicas")),
                                    integer_of(member(status, "replicas")));
    nlohmann::json version = member(member(member(item, "desired"), "spec"), "version");
    item["ready"] = std::move(ready);
    item["version"] = std::move(version);
    // A null reason is replaced by an empty string, so that cell prints blank.
    if (member(item, "reason").is_null()) item["reason"] = "";
  });
}

Result<void> print_secret_written(CommandContext& ctx, const nlohmann::json& answer,
                                  std::string_view name) {
  return print_text(ctx, answer, [&] {
    // Example: "db-pass: version 4 written".
    return fmt::format("{}: version {} written\n", name, field_cell(answer, "version"));
  });
}

Result<void> print_secret_staged(CommandContext& ctx, const nlohmann::json& answer,
                                 std::string_view name, std::string_view change_set) {
  return print_text(ctx, answer, [&] {
    // The message names the change set whose merge will write the staged value.
    return fmt::format("{}: value staged in {}; its merge writes it\n", name, change_set);
  });
}

Result<void> print_connection_show(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    const std::vector<KeyValueLine> block = {
        {"connection", field_cell(answer, "name")},
        {"kind", field_cell(answer, "kind")},
        {"config", json_text(member(answer, "config"))},
        {"credential", is_true(member(answer, "credential_set")) ? "set" : "\u2013"},
        {"label keys", field_cell(answer, "label_keys")},
        {"limits", json_text(member(answer, "limits"))},
        {"enabled", field_cell(answer, "enabled")},
    };
    std::string out = render_key_values(block);
    const nlohmann::json& held = member(answer, "held_run");
    const nlohmann::json& last = member(answer, "last_run");
    if (held.is_object()) out += "\nheld run:\n" + print_approval_run_block(held);
    // The last run is shown only when its id differs exactly from the held run's id, so a run that
    // is both held and last appears once, under "held run".
    if (last.is_object() && !ov::json::exactly_equal(member(last, "id"), member(held, "id")))
      out += "\nlast run:\n" + print_approval_run_block(last);
    return out;
  });
}

Result<void> print_secret_show(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    const nlohmann::json& refs = member(answer, "referenced_by");
    const std::vector<KeyValueLine> block = {
        {"name", field_cell(answer, "name")},
        {"owner", field_cell(answer, "owner")},
        {"description", field_cell(answer, "description")},
        {"min assurance", field_cell(answer, "min_assurance")},
        {"grant", cell_text(member(answer, "grant"))},
        {"current version", field_cell(answer, "current_version")},
        {"referenced by", cell_text(member(refs, "spec_objects"))},
        {"agents", cell_text(member(refs, "agents"))},
    };
    return render_key_values(block) + "\n" +
           render_list_table(member(answer, "versions"), secret_version_columns);
  });
}

Result<void> print_connector_show(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    std::vector<KeyValueLine> block;
    // The order of these keys is the line order; "last seen" is added after them under its own
    // label.
    for (std::string_view key : {"name", "id", "online", "version", "platform", "assurance"})
      block.push_back({std::string(key), field_cell(answer, key)});
    block.push_back({"last seen", field_cell(answer, "last_seen_at")});
    std::string out = render_key_values(block);

    // workloads is a copy, so each pods array can be replaced by its size for the PODS column. A
    // pods value that is not an array counts as 0.
    nlohmann::json workloads = member(answer, "workloads");
    if (workloads.is_array()) {
      for (auto& w : workloads) {
        if (!w.is_object()) continue;
        const nlohmann::json& pods = member(w, "pods");
        w["pods"] = pods.is_array() ? pods.size() : 0;
      }
    }
    out += "\nworkloads:\n" + render_list_table(workloads, connector_workload_columns);
    const nlohmann::json& conditions = member(answer, "conditions");
    // The conditions section appears only when the array is non-empty, while the workloads and
    // instances headings are always printed.
    if (non_empty_array(conditions))
      out += "\nconditions:\n" + render_list_table(conditions, condition_columns);
    out += "\ninstances:\n" + render_list_table(member(answer, "instance_list"), instance_columns);
    return out;
  });
}

std::string print_environment_show(const nlohmann::json& answer) {
  std::vector<KeyValueLine> block;
  for (std::string_view key :
       {"name", "owner", "path", "revision", "selector", "suites", "monitors", "tests"})
    block.push_back({std::string(key), cell_text(member(answer, key))});
  std::string out = render_key_values(block);

  const nlohmann::json& values = member(answer, "values");
  if (values.is_object() && !values.empty()) {
    out += "\nvalues:\n";
    // One width is shared by all keys, so the values line up in a column.
    const std::size_t width = max_key_width(values);
    for (const auto& [key, value] : values.items()) {
      const nlohmann::json& ref = secret_ref(value);
      // A value that is an object with a string secretRef prints as "Secret <name>". Any other
      // value prints through json_text.
      const std::string text = value.is_object() && ref.is_string()
                                   ? "Secret " + ref.get<std::string>()
                                   : json_text(value);
      // The padding is the width minus the key's scalar count. Example: width 8 and key "port"
      // give four spaces, then the separating space.
      out +=
          fmt::format("  {}{} {}\n", key, std::string(width - utf8::count_scalars(key), ' '), text);
    }
  }
  out += "\n";
  const nlohmann::json& runners = member(answer, "runners");
  // The runners table is built from browser_entries. Without any runner, a fixed message is
  // printed instead.
  if (non_empty_array(runners))
    out += render_list_table(browser_entries(runners), runner_columns);
  else
    out += "no online runner matches its selector\n";
  return out;
}

// Copies each runner and, for objects only, replaces "browser" with its availability text. Input
// that is not an array gives an empty array.
nlohmann::json browser_entries(const nlohmann::json& runners) {
  nlohmann::json out = nlohmann::json::array();
  if (!runners.is_array()) return out;
  for (const auto& r : runners) {
    nlohmann::json copy = r;
    if (copy.is_object()) copy["browser"] = browser_availability_text(member(r, "browser"));
    out.push_back(std::move(copy));
  }
  return out;
}

// Joins product and version when they are strings. Example: product "p" and version "2" give "p 2"
// if available and "p 2 (not available)" if not. With neither string, the text is "available" or
// "-".
std::string browser_availability_text(const nlohmann::json& browser) {
  std::vector<std::string> parts;
  for (std::string_view key : {"product", "version"}) {
    const nlohmann::json& v = member(browser, key);
    if (v.is_string()) parts.push_back(v.get<std::string>());
  }
  const std::string t = fmt::format("{}", fmt::join(parts, " "));
  const nlohmann::json& available = member(browser, "available");
  if (is_true(available)) return t.empty() ? "available" : t;
  return t.empty() ? "-" : t + " (not available)";
}

// Counts Unicode scalars rather than bytes, so keys with non-ASCII characters pad to the same
// column. A value that is not an object gives 0.
std::size_t max_key_width(const nlohmann::json& object) {
  std::size_t width = 0;
  if (object.is_object())
    for (const auto& [key, value] : object.items())
      width = std::max(width, utf8::count_scalars(key));
  return width;
}

// Example: a value {"secretRef":"pw"} under the name db gives "db=secret:pw". Any other value
// gives "name=" followed by its cell text.
std::string param_entry_text(std::string_view name, const nlohmann::json& value) {
  const nlohmann::json& ref = secret_ref(value);
  if (value.is_object() && ref.is_string())
    return fmt::format("{}=secret:{}", name, ref.get<std::string>());
  return fmt::format("{}={}", name, cell_text(value));
}

}  // namespace ov::output

namespace ov::connection {

// Any failure from path_segment is returned early through TRY_ASSIGN, before the path is built.
Result<std::string> connection_path(std::string_view name) {
  TRY_ASSIGN(const auto segment, api::path_segment(name, "<CONNECTION>"));
  return "/api/v1/connections/" + segment;
}

}  // namespace ov::connection

namespace ov::secret {

// Removes at most one line ending. "\r\n" is checked first so that no "\r" is left behind;
// "abc\n\n" becomes "abc\n".
std::string_view trim_trailing_newline(std::string_view text) {
  if (text.ends_with("\r\n")) return text.substr(0, text.size() - 2);
  if (text.ends_with('\n')) return text.substr(0, text.size() - 1);
  return text;
}

}  // namespace ov::secret

namespace ov::tools {

namespace {

// The next line that is not blank, or nothing at the end.
std::optional<std::string_view> next_line(std::string_view& rest) {
  // Advances rest in place past each line it reads. A final line with no newline is taken whole,
  // and lines that utf8::trim leaves empty are skipped.
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!utf8::trim(line).empty()) return line;
  }
  return std::nullopt;
}

// Splits on every comma, with no quoting, and trims each cell. Example: "a, b," gives "a", "b" and
// an empty last cell.
std::vector<std::string> cut_cells(std::string_view line) {
  std::vector<std::string> cells;
  while (true) {
    const std::size_t comma = line.find(',');
    cells.emplace_back(utf8::trim(line.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  return cells;
}

}  // namespace

CsvRowState csv_row_state(std::string_view text) {
  // rest starts as the whole text and the count starts at 0. When there is no non-blank line, the
  // header stays empty.
  CsvRowState state{text, {}, 0};
  if (auto header = next_line(state.rest)) state.header = cut_cells(*header);
  return state;
}

Result<std::optional<std::map<std::string, std::string>>> enrichment_csv_row(CsvRowState& state) {
  const auto line = next_line(state.rest);
  // The end of input returns an empty optional, not an error.
  if (!line) return std::optional<std::map<std::string, std::string>>();
  std::vector<std::string> cells = cut_cells(*line);
  // Row numbers count the header as row 1, so the first data row is reported as row 2. Blank lines
  // are not counted, so a reported number can differ from the physical line.
  if (cells.size() != state.header.size())
    return fail_plain(fmt::format("row {}: {} cells for {} columns", state.rows_returned + 2,
                                  cells.size(), state.header.size()));
  std::map<std::string, std::string> row;
  // Duplicate header names keep only the last cell under that name.
  for (std::size_t i = 0; i < cells.size(); ++i) row[state.header[i]] = std::move(cells[i]);
  ++state.rows_returned;
  return std::optional(std::move(row));
}

}  // namespace ov::tools
