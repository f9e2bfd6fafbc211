/*
 * Renders plugin catalog entries, suite runs and test runners as text. The catalog and run
 * printers build key/value blocks and tables from the answer and pass them to print_text. The
 * ov::suite helpers supply the status, trigger and formatted cells for those outputs. The
 * ov::runner helpers derive each runner's cells mostly from its nested "runner" object, while
 * drain, health and labels are read from the top level. runner_table_row builds the rows that
 * runner::print_list sorts and renders, so its cell order must match that function's headers.
 */
#include "ov/commands/output/suite_printers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/core/utf8.hpp"
#include "ov/core/value_text.hpp"

namespace ov::output {

namespace {

// Header and key pairs for the catalog search list passed to print_list.
constexpr Column catalog_columns[] = {{"SECTION", "section"},
                                      {"PLUGIN", "plugin"},
                                      {"SINCE", "since"},
                                      {"DEPRECATED", "deprecated"},
                                      {"DESCRIPTION", "description"}};

// Keeps the text up to the first line feed and drops a trailing "\r". Text without a line feed is
// returned whole. For example, "Sets it.\r\nMore" gives "Sets it.".
std::string first_line(const std::string& text) {
  std::string_view line(text);
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

}  // namespace

Result<void> print_catalog_search(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, catalog_columns);
}

// Builds five cells. The name comes first, then the type (a string as is, anything else through
// cell_text), then "yes" when the name is in required, else "-". The default is a string as is,
// "-" when absent, or compact JSON otherwise, so 30 shows "30". The description keeps only its
// first line, so each row stays one line.
Row catalog_option_row(std::string_view name, const nlohmann::json& option,
                       const std::set<std::string>& required) {
  const nlohmann::json& type = member(option, "type");
  const nlohmann::json& def = member(option, "default");
  const nlohmann::json& description = member(option, "description");
  return {std::string(name), type.is_string() ? type.get<std::string>() : cell_text(type),
          required.contains(std::string(name)) ? "yes" : "-",
          def.is_string() ? def.get<std::string>()
          : def.is_null() ? "-"
                          : json_text(def),
          description.is_string() ? first_line(description.get_ref<const std::string&>()) : ""};
}

// Rows come out in the properties object's iteration order, which for nlohmann::json's default map
// is sorted by option name.
std::vector<Row> collect_catalog_option_rows(const nlohmann::json& properties,
                                             const std::set<std::string>& required) {
  std::vector<Row> rows;
  if (properties.is_object())
    for (const auto& [name, option] : properties.items())
      rows.push_back(catalog_option_row(name, option, required));
  return rows;
}

// kind and version come from the caller, not the answer, and appear only in the title
// "<section>.<plugin> (<kind> <version>)". The options table is indented under "options:" and
// appears only when schema.properties is an object. The sample appears only when it is a non-empty
// string, and it always ends with a line feed.
Result<void> print_catalog_show(CommandContext& ctx, const nlohmann::json& answer,
                                types::AgentKind kind, std::string_view version) {
  return print_text(ctx, answer, [&] {
    const std::string title =
        fmt::format("{}.{} ({} {})", field_cell(answer, "section"), field_cell(answer, "plugin"),
                    types::agent_kind_text(kind), version);
    const std::vector<KeyValueLine> block = {
        {"plugin", title},
        {"description", field_cell(answer, "description")},
        {"since", field_cell(answer, "since")},
        {"deprecated", cell_text(member(answer, "deprecated"))},
    };
    std::string out = render_key_values(block);
    const nlohmann::json& schema = member(answer, "schema");
    const nlohmann::json& properties = member(schema, "properties");
    if (properties.is_object()) {
      // The required names go into a set, so each row's check is a lookup.
      const auto names = collect_json_strings(member(schema, "required"));
      const std::set<std::string> required(names.begin(), names.end());
      out += "\noptions:\n";
      out += indent_lines(render_table({"OPTION", "TYPE", "REQUIRED", "DEFAULT", "DESCRIPTION"},
                                       collect_catalog_option_rows(properties, required)));
    }
    const nlohmann::json& sample = member(answer, "sample");
    if (sample.is_string() && !sample.get_ref<const std::string&>().empty()) {
      const auto& text = sample.get_ref<const std::string&>();
      out += "\nsample:\n" + text;
      if (!text.ends_with('\n')) out.push_back('\n');
    }
    return out;
  });
}

// run_id comes from the caller and feeds only the follow-up command printed after the block; the
// "run" line shows the answer's id.
Result<void> print_suite_run_started(CommandContext& ctx, const nlohmann::json& answer,
                                     std::string_view run_id) {
  return print_text(ctx, answer, [&] {
    const std::vector<KeyValueLine> block = {
        {"run", field_cell(answer, "id")},
        {"state", field_cell(answer, "state")},
        {"cases", field_cell(answer, "/counts/cases")},
    };
    return render_key_values(block) + fmt::format("\norvellectl suite run-show {}\n", run_id);
  });
}

// The eleven cells follow print_runs_table's headers. REVISION always gets an "r" prefix, whatever
// field_cell returns.
Row suite_run_row(const nlohmann::json& run) {
  return {field_cell(run, "id"),
          field_cell(run, "suite"),
          suite::run_status_text(run),
          field_cell(run, "environment"),
          field_cell(run, "/source/kind"),
          "r" + field_cell(run, "/source/revision"),
          field_cell(run, "ref"),
          field_cell(run, "/counts/cases"),
          field_cell(run, "/counts/flaky"),
          suite::run_trigger_text(run),
          time_cell(run, "created_at")};
}

// Returns text rather than printing it. The result is empty when excluded is absent or not an
// array, and otherwise has one line per entry.
std::string print_excluded_tests(const nlohmann::json& run) {
  std::string out;
  const nlohmann::json& excluded = member(run, "excluded");
  if (excluded.is_array())
    for (const auto& e : excluded)
      out += fmt::format("excluded: {} ({})\n", field_cell(e, "test"), field_cell(e, "reason"));
  return out;
}

// Fails on the first path whose native form is not valid UTF-8, because nlohmann::json strings
// must be UTF-8. No partial array is returned.
Result<nlohmann::json> paths_to_json(std::span<const std::filesystem::path> paths) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& p : paths) {
    if (!utf8::is_valid(p.native())) return fail_plain("path contains invalid UTF-8 characters");
    out.push_back(p.native());
  }
  return out;
}

// Appends copies of the pointed-to values, so every pointer must be non-null.
void clone_json_values(std::span<const nlohmann::json* const> values,
                       std::vector<nlohmann::json>& out) {
  for (const nlohmann::json* v : values) out.push_back(*v);
}

// With a label key, the row's group and its first cell are that label's string value, or "-" when
// it is missing or not a string. The group is what runner::print_list passes to row_order. The
// next eight cells line up with its headers HOST through DRAIN.
runner::GroupedRow runner_table_row(const nlohmann::json& r,
                                    const std::optional<std::string>& label_key) {
  runner::GroupedRow row;
  if (label_key) {
    const nlohmann::json& value = member(member(r, "labels"), *label_key);
    row.group = value.is_string() ? value.get<std::string>() : "-";
    row.cells.push_back(row.group);
  }
  row.cells.push_back(field_cell(r, "host_name"));
  row.cells.push_back(runner::online_cell(r));
  row.cells.push_back(field_cell(r, "version"));
  row.cells.push_back(runner::api_cell(r));
  row.cells.push_back(runner::browser_cell(r));
  row.cells.push_back(runner::cases_cell(r));
  row.cells.push_back(runner::desktop_cell(r));
  row.cells.push_back(runner::drain_cell(r));
  return row;
}

// A set label_key adds a leading label column that runner::print_list also uses for ordering.
Result<void> print_runner_list(CommandContext& ctx, const nlohmann::json& answer,
                               const std::optional<std::string>& label_key) {
  return print_text(ctx, answer,
                    [&] { return runner::print_list(member(answer, "items"), label_key); });
}

// name comes from the caller, and the answer supplies only state and holds. Any state other than
// "draining", including a missing one, prints the drained message.
Result<void> print_runner_drain(CommandContext& ctx, const nlohmann::json& answer,
                                std::string_view name) {
  return print_text(ctx, answer, [&] {
    const nlohmann::json& state = member(answer, "state");
    if (state.is_string() && state.get_ref<const std::string&>() == "draining")
      return fmt::format(
          "draining runner {}: it takes nothing new and still holds {} case(s) or session(s)\n",
          name, integer_of(member(answer, "holds")));
    return fmt::format("drained runner {}: it takes nothing new\n", name);
  });
}

}  // namespace ov::output

namespace ov::suite {

using output::member;

// The eleven headers must match the cell order of suite_run_row. An items value that is not an
// array gives no rows.
std::string print_runs_table(const nlohmann::json& answer) {
  std::vector<output::Row> rows;
  const nlohmann::json& items = member(answer, "items");
  if (items.is_array())
    for (const auto& run : items) rows.push_back(output::suite_run_row(run));
  return output::render_table({"RUN", "SUITE", "RESULT", "ENV", "SOURCE", "REVISION", "REF",
                               "CASES", "FLAKY", "BY", "CREATED"},
                              rows);
}

// result is preferred over state: the first of the two that is a string is returned, and "-" if
// neither is.
std::string run_status_text(const nlohmann::json& run) {
  for (std::string_view key : {"result", "state"}) {
    const nlohmann::json& v = member(run, key);
    if (v.is_string()) return v.get<std::string>();
  }
  return "-";
}

// The requester's display name comes first, then "schedule" for a schedule trigger. Any other case
// gives "-".
std::string run_trigger_text(const nlohmann::json& run) {
  const nlohmann::json& by = member(member(run, "requested_by"), "display_name");
  if (by.is_string()) return by.get<std::string>();
  const nlohmann::json& trigger = member(run, "trigger");
  if (trigger.is_string() && trigger.get_ref<const std::string&>() == "schedule") return "schedule";
  return "-";
}

// Each entry reads "<runner name>=<state>". A value that is not an array gives an empty list.
std::vector<std::string> format_runner_states(const nlohmann::json& states) {
  std::vector<std::string> out;
  if (!states.is_array()) return out;
  for (const auto& s : states)
    out.push_back(fmt::format("{}={}", output::field_cell(member(s, "runner"), "name"),
                              output::field_cell(s, "state")));
  return out;
}

// Each pair is a test file object and its matched entry text, giving cells name, entry, owner and
// path.
std::vector<output::Row> test_file_rows(
    std::span<const std::pair<nlohmann::json, std::string>> matched) {
  std::vector<output::Row> rows;
  for (const auto& [file, entry] : matched)
    rows.push_back({output::field_cell(file, "name"), entry, output::field_cell(file, "owner"),
                    output::field_cell(file, "path")});
  return rows;
}

// Makes one "name=[v1,v2]" entry per matrix key, in the map's sorted order. Values are rendered by
// text::value_text and joined without spaces.
std::vector<std::string> format_matrix_entries(
    const std::map<std::string, std::vector<nlohmann::json>>& matrix) {
  std::vector<std::string> entries;
  entries.reserve(matrix.size());
  for (const auto& [name, values] : matrix) {
    std::vector<std::string> texts;
    texts.reserve(values.size());
    for (const auto& v : values) texts.push_back(text::value_text(v));
    entries.push_back(fmt::format("{}=[{}]", name, fmt::join(texts, ",")));
  }
  return entries;
}

}  // namespace ov::suite

namespace ov::runner {

using output::field_cell;
using output::is_true;
using output::member;

namespace {

// Most runner cells read from this nested object, while last_seen_at, drain, health and labels
// come from the top level.
const nlohmann::json& runner_of(const nlohmann::json& r) { return member(r, "runner"); }

// Accepts only non-negative integers. Negatives, floats and other types give nullopt, which
// callers show as "-" or skip.
std::optional<std::uint64_t> count_of(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

// kind selects a slot group under runner.load. The result is "busy/total" only when both are
// non-negative integers, so 2 and 4 give "2/4"; otherwise it is "-".
std::string load_text(const nlohmann::json& r, std::string_view kind) {
  const nlohmann::json& load = member(member(runner_of(r), "load"), kind);
  const auto busy = count_of(member(load, "busy")), total = count_of(member(load, "total"));
  if (!busy || !total) return "-";
  return fmt::format("{}/{}", *busy, *total);
}

// An unknown kind is returned as given, so the view may point into the caller's string and must
// not outlive it.
std::string_view holder_phrase(std::string_view kind) {
  if (kind == "trial") return "trial run of";
  if (kind == "manual") return "manual run of";
  if (kind == "session") return "exploration session of";
  return kind;
}

}  // namespace

// A true online flag wins. Otherwise a string last_seen_at gives "no, seen <time>", and anything
// else gives "never seen".
std::string online_cell(const nlohmann::json& r) {
  if (is_true(member(runner_of(r), "online"))) return "yes";
  if (member(r, "last_seen_at").is_string())
    return fmt::format("no, seen {}", output::time_cell(r, "last_seen_at"));
  return "never seen";
}

// Only whether too_old is a string matters here; show_block prints its text.
std::string api_cell(const nlohmann::json& r) {
  std::string api = field_cell(runner_of(r), "test_api");
  if (member(runner_of(r), "too_old").is_string()) api += " (too old)";
  return api;
}

// With no browser object the cell is "-". An available browser shows the cases slot load, such as
// "1/2", rather than a yes.
std::string browser_cell(const nlohmann::json& r) {
  const nlohmann::json& browser = member(runner_of(r), "browser");
  if (browser.is_null()) return "-";
  if (is_true(member(browser, "available"))) return load_text(r, "cases");
  return "not available";
}

// Shows "-" unless the desktop is enabled. A state string wins; otherwise the available flag
// decides. A holder with a string kind adds text such as " (manual run of smoke)".
std::string cases_cell(const nlohmann::json& r) {
  const nlohmann::json& desktop = member(runner_of(r), "desktop");
  if (desktop.is_null() || !is_true(member(desktop, "enabled"))) return "-";
  const nlohmann::json& state = member(desktop, "state");
  std::string text = state.is_string()                       ? state.get<std::string>()
                     : is_true(member(desktop, "available")) ? "available"
                                                             : "unavailable";
  const nlohmann::json& holder = member(desktop, "holder");
  const nlohmann::json& kind = member(holder, "kind");
  if (holder.is_object() && kind.is_string())
    text += fmt::format(" ({} {})", holder_phrase(kind.get_ref<const std::string&>()),
                        output::text_of(member(holder, "name")));
  return text;
}

// The flags are checked in priority order, so a runner with both the admin and untrusted flags
// reads "administrator". trust_text matches on these exact strings.
std::string desktop_cell(const nlohmann::json& r) {
  const nlohmann::json& runner = runner_of(r);
  if (is_true(member(runner, "admin_desktop"))) return "administrator";
  if (is_true(member(runner, "untrusted_desktop"))) return "untrusted";
  if (is_true(member(member(runner, "desktop"), "enabled"))) return "trusted";
  return "-";
}

// A non-string state gives "-". "draining" adds the hold count, so 3 holds give "draining (3
// held)". Other states show as they are.
std::string drain_cell(const nlohmann::json& r) {
  const nlohmann::json& drain = member(r, "drain");
  const nlohmann::json& state = member(drain, "state");
  if (!state.is_string()) return "-";
  if (state.get_ref<const std::string&>() == "draining")
    return fmt::format("draining ({} held)", output::integer_of(member(drain, "holds")));
  return state.get<std::string>();
}

namespace {

// Joins product and version where each is a string, or gives "none found" if neither is. An
// unavailable browser appends its message when one is given.
std::string browser_text(const nlohmann::json& r) {
  const nlohmann::json& browser = member(runner_of(r), "browser");
  if (browser.is_null()) return "-";
  std::vector<std::string> parts;
  for (std::string_view key : {"product", "version"})
    if (const std::string* t = output::text_member(browser, key)) parts.push_back(*t);
  std::string name = parts.empty() ? "none found" : fmt::format("{}", fmt::join(parts, " "));
  if (is_true(member(browser, "available"))) return name;
  if (const std::string* message = output::text_member(browser, "message"))
    return fmt::format("{}, not available: {}", name, *message);
  return name + ", not available";
}

// Returns an empty string when the timestamp is missing, so callers can splice the result in
// unconditionally.
std::string since_text(const nlohmann::json& runner, std::string_view key) {
  return member(runner, key).is_string() ? " since " + output::time_cell(runner, key) : "";
}

// Depends on desktop_cell's exact wording: changing those strings changes which branch runs here.
// "trusted" and "-" pass through unchanged.
std::string trust_text(const nlohmann::json& r) {
  std::string cell = desktop_cell(r);
  if (cell == "untrusted")
    return fmt::format("untrusted{}: desktop tests get only Secrets with allowInUnreviewed",
                       since_text(runner_of(r), "untrusted_desktop_since"));
  if (cell == "administrator")
    return fmt::format("administrator's desktop{}: receives no secrets",
                       since_text(runner_of(r), "admin_desktop_since"));
  return cell;
}

// Adds nothing unless desktop.enabled is true. The screen line needs both width and height, and
// scale defaults to 100, so 1920 and 1080 with no scale give "1920x1080 at 100 %".
void desktop_lines(const nlohmann::json& r, std::vector<output::KeyValueLine>& lines) {
  const nlohmann::json& desktop = member(runner_of(r), "desktop");
  if (!is_true(member(desktop, "enabled"))) return;
  std::string cell = cases_cell(r);
  if (const std::string* message = output::text_member(desktop, "message"))
    cell += ": " + *message;
  lines.push_back({"desktop", std::move(cell)});
  std::string user = field_cell(desktop, "user");
  if (const auto session = count_of(member(desktop, "session")))
    user += fmt::format(", session {}", *session);
  lines.push_back({"desktop user", std::move(user)});
  const nlohmann::json& screen = member(desktop, "screen");
  const auto width = count_of(member(screen, "width")), height = count_of(member(screen, "height"));
  if (width && height)
    lines.push_back({"screen", fmt::format("{}x{} at {} %", *width, *height,
                                           count_of(member(screen, "scale")).value_or(100))});
  if (member(desktop, "reconnected_at").is_string())
    lines.push_back({"reconnected", output::time_cell(desktop, "reconnected_at")});
  lines.push_back({"trust", trust_text(r)});
}

// Returns "no" when drain has no state string. Otherwise it gives "<state> since <time>", then an
// optional reason, then the hold count when the state is "draining".
std::string drain_text(const nlohmann::json& r) {
  const nlohmann::json& drain = member(r, "drain");
  const std::string* state = output::text_member(drain, "state");
  if (!state) return "no";
  std::string text = fmt::format("{} since {}", *state, output::time_cell(drain, "since"));
  if (const std::string* reason = output::text_member(drain, "reason")) text += ": " + *reason;
  if (*state == "draining")
    text += fmt::format("; holds {} case(s) or session(s)",
                        output::integer_of(member(drain, "holds")));
  return text;
}

// The label_pair output is joined with commas, or "-" when empty.
std::string labels_text(const nlohmann::json& r) {
  const auto pairs = output::label_pair(member(r, "labels"));
  if (pairs.empty()) return "-";
  return fmt::format("{}", fmt::join(pairs, ","));
}

}  // namespace

// The lines print in this order. The desktop, paired and quarantined lines are inserted at their
// places only when their conditions hold.
std::string show_block(const nlohmann::json& r) {
  const nlohmann::json& runner = runner_of(r);
  std::string api = field_cell(runner, "test_api");
  if (const std::string* too_old = output::text_member(runner, "too_old")) api += ": " + *too_old;
  std::string health = field_cell(r, "health");
  if (const std::string* message = output::text_member(r, "health_message"))
    health += ": " + *message;
  std::vector<output::KeyValueLine> lines = {
      {"host", field_cell(r, "host_name")},
      {"id", field_cell(r, "id")},
      {"version", field_cell(r, "version")},
      {"test api", std::move(api)},
      {"online", online_cell(r)},
      {"health", std::move(health)},
      {"browser", browser_text(r)},
      {"slots", fmt::format("monitors {}, cases {}, sessions {}", load_text(r, "monitors"),
                            load_text(r, "cases"), load_text(r, "sessions"))},
  };
  desktop_lines(r, lines);
  const nlohmann::json& explore = member(runner, "explore");
  // A non-object explore means "no". A true desktop flag widens browser exploration to desktop
  // apps.
  lines.push_back({"explores", !explore.is_object()                 ? "no"
                               : is_true(member(explore, "desktop")) ? "browser and desktop apps"
                                                                     : "browser"});
  if (is_true(member(runner, "paired"))) lines.push_back({"paired", "yes"});
  lines.push_back({"drain", drain_text(r)});
  if (is_true(member(r, "quarantined")))
    lines.push_back({"quarantined", field_cell(r, "quarantine_reason")});
  lines.push_back({"labels", labels_text(r)});
  return output::render_key_values(lines);
}

// stable_sort keeps the answer's order among rows that row_order ranks equal.
std::string print_list(const nlohmann::json& items, const std::optional<std::string>& label_key) {
  std::vector<GroupedRow> rows;
  if (items.is_array())
    for (const auto& r : items) rows.push_back(output::runner_table_row(r, label_key));
  std::stable_sort(rows.begin(), rows.end(),
                   [](const GroupedRow& a, const GroupedRow& b) { return row_order(a, b) < 0; });
  std::vector<std::string> headers;
  // The label header comes first, matching runner_table_row, which puts the label cell first.
  if (label_key) headers.push_back(output::upper_case(*label_key));
  for (std::string_view h :
       {"HOST", "ONLINE", "VERSION", "API", "CASES", "DESKTOP", "TRUST", "DRAIN"})
    headers.emplace_back(h);
  std::vector<output::Row> cells;
  cells.reserve(rows.size());
  // The cells are moved out of the sorted rows, which are not read again.
  for (auto& r : rows) cells.push_back(std::move(r.cells));
  return output::render_table(headers, cells);
}

}  // namespace ov::runner
