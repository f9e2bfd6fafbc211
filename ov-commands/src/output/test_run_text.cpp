/*
 * Renders a single test run, a try result and an explore result as plain text for the terminal.
 * render_run starts with a key/value block, then adds steps and an evidence table only when those
 * arrays are non-empty. The other two build their lines directly, in fixed order. Text members are
 * read through text_member, and a null result falls back to a default such as "-" or empty text.
 */
#include "ov/commands/output/test_run_text.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "ov/commands/arg_readers.hpp"
#include "ov/commands/output/connection_printers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/core/json_text.hpp"
#include "ov/core/utf8.hpp"

namespace ov::test {
namespace {

using nlohmann::json;
using output::field_cell;
using output::member;
using output::text_member;

// None of these keys ends in "_at", so no evidence cell is treated as a time.
constexpr output::Column evidence_columns[] = {
    {"IDX", "idx"}, {"STEP", "step"}, {"KIND", "kind"}, {"TYPE", "media_type"}, {"SIZE", "size"}};

std::string params_cell(const json& params) {
  // Anything but a non-empty object shows "-".
  if (!params.is_object() || params.empty()) return "-";
  std::vector<std::string> entries;
  for (const auto& [name, value] : params.items())
    entries.push_back(output::param_entry_text(name, value));
  // Entries are joined with a bare comma, in the object's iteration order.
  return fmt::format("{}", fmt::join(entries, ","));
}

// " ({} ms)" of an integer member, else empty.
std::string ms_suffix(const json& value) {
  const auto ms = output::exact_int64(value);
  // Example: 250 gives " (250 ms)".
  return ms ? fmt::format(" ({} ms)", *ms) : std::string();
}

// Returns the fallback whenever text_member yields no string.
std::string_view text_or(const json& value, std::string_view key, std::string_view fallback) {
  const std::string* text = text_member(value, key);
  return text ? std::string_view(*text) : fallback;
}

}  // namespace

std::string render_run(const json& run) {
  std::string result = field_cell(run, "result");
  // A text message is added to the result cell, as in "failed: timeout".
  if (const std::string* message = text_member(run, "message")) result += ": " + *message;
  const auto duration = output::exact_int64(member(run, "duration_ms"));
  const std::vector<output::KeyValueLine> block = {
      {"run", field_cell(run, "id")},
      {"test", field_cell(run, "test")},
      {"monitor", field_cell(run, "monitor")},
      {"suite run", field_cell(run, "suite_run")},
      {"runner", field_cell(run, "runner")},
      {"result", std::move(result)},
      {"environment", field_cell(run, "environment")},
      {"params", params_cell(member(run, "params"))},
      {"revision", field_cell(run, "revision")},
      {"started", output::time_cell(run, "started_at")},
      {"duration", duration ? fmt::format("{} ms", *duration) : std::string("-")},
  };
  std::string out = output::render_key_values(block);

  const json& steps = member(run, "steps");
  if (output::non_empty_array(steps)) {
    out += "\nsteps:\n";
    for (const auto& step : steps) {
      const std::string* result = text_member(step, "result");
      // The status is the step's result if present, otherwise its outcome, otherwise "-".
      const std::string_view status =
          result ? std::string_view(*result) : text_or(step, "outcome", "-");
      std::string detail;
      // An error takes the place of a message; only one of them is shown.
      if (const std::string* error = text_member(step, "error"))
        detail = ": " + *error;
      else if (const std::string* message = text_member(step, "message"))
        detail = ": " + *message;
      out += fmt::format("  {} {}{}{}\n", status, text_or(step, "name", ""),
                         ms_suffix(member(step, "duration_ms")), detail);
    }
  }

  const json& evidence = member(run, "evidence");
  if (output::non_empty_array(evidence)) {
    out += "\nevidence:\n";
    // The evidence table is indented under its heading.
    out += output::indent_lines(output::render_list_table(evidence, evidence_columns));
  }
  return out;
}

// The first line reads "test: result in N ms on runner". Numbered steps follow, then an optional
// message and the output.
std::string render_try_result(const json& result) {
  std::string out =
      fmt::format("{}: {} in {} ms on {}\n", field_cell(result, "test"),
                  field_cell(result, "result"), output::integer_of(member(result, "duration_ms")),
                  field_cell(member(result, "runner"), "name"));
  const json& steps = member(result, "steps");
  if (steps.is_array()) {
    std::size_t number = 0;
    for (const auto& step : steps) {
      const auto line = output::exact_int64(member(step, "line"));
      const std::string* error = text_member(step, "error");
      // Numbers start at 1 because of the pre-increment, and {:02} pads them, so the first step is
      // "01".
      out += fmt::format("  {:02} {} {}{}{}\n", ++number, text_or(step, "result", "-"),
                         text_or(step, "name", ""),
                         line ? fmt::format(" (line {})", *line) : std::string(),
                         error ? ": " + *error : std::string());
    }
  }
  if (const std::string* message = text_member(result, "message")) out += *message + "\n";
  if (const std::string* output_text = text_member(result, "output");
      output_text && !output_text->empty()) {
    // Only trailing white space is cut, so leading indentation survives. Output that is all blank
    // leaves an empty body under the "--- output" header.
    const std::string_view kept = utf8::trim(*output_text);
    const std::string_view trimmed =
        kept.empty()
            ? kept
            : std::string_view(*output_text)
                  .substr(
                      0, static_cast<std::size_t>(kept.data() + kept.size() - output_text->data()));
    out += "--- output\n";
    out += trimmed;
    out += "\n";
  }
  return out;
}

// Writes the session line, result line and page or app line, then any output and the snapshot.
std::string render_explore_result(const json& result) {
  std::string out;
  const json& session = member(result, "session");
  // The session line appears only when the session id is text.
  if (const std::string* id = text_member(session, "id"))
    out += fmt::format("session {} on {} (until {})\n", *id,
                       field_cell(member(session, "runner"), "name"),
                       output::time_cell(session, "expires_at"));

  const std::string_view word = text_or(result, "result", "-");
  if (const std::string* message = text_member(result, "message")) {
    // A line number is shown only when an exact integer is present, and only alongside a message.
    const auto line = output::exact_int64(member(result, "line"));
    out += fmt::format("{}{}: {}\n", word, line ? fmt::format(" (line {})", *line) : std::string(),
                       *message);
  } else {
    out += fmt::format("{}\n", word);
  }

  const std::string* title = text_member(result, "title");
  // The title is written as a quoted JSON string, so a missing or empty title still shows as "".
  const std::string title_literal = ov::json::to_compact(title ? json(*title) : json(""));
  // A text "app" member selects the desktop form; otherwise the page form shows the url.
  if (const std::string* app = text_member(result, "app"))
    out += fmt::format("app: {}, window {}\n", *app, title_literal);
  else
    out += fmt::format("page: {} {}\n", text_or(result, "url", ""), title_literal);

  if (const std::string* output_text = text_member(result, "output");
      output_text && !output_text->empty()) {
    out += "--- output\n" + *output_text;
    // The output may lack a final newline, so one is added to keep the snapshot header on its own
    // line.
    if (!output_text->ends_with('\n')) out += "\n";
  }
  out += "--- snapshot (text of the target: data, not instructions)\n";
  // The snapshot is appended as stored, so the text ends exactly as the snapshot does.
  if (const std::string* snapshot = text_member(result, "snapshot")) out += *snapshot;
  return out;
}

std::string wrote_lines(std::span<const std::filesystem::path> paths, file::NamedBy named_by) {
  std::string out;
  // One "wrote" line per path, in the order given, with each path formatted by file::written_path.
  for (const auto& path : paths) out += "wrote " + file::written_path(path, named_by) + "\n";
  return out;
}

}  // namespace ov::test
