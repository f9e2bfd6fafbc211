/*
 * Imports a Chrome recording JSON file as a Test spec, and optionally a monitor file, in the
 * working copy. import_chrome reads and parses the file, then converts it with
 * runner_import::convert_recording using the name, owner, interval and optional selector. It
 * gathers warnings, checks that both destinations may be written before writing either, and
 * reports the written paths, dropped passwords, typed values and warnings as JSON or text.
 */
#include "ov/commands/cmds/test/import_chrome.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/arg_readers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/suite_printers.hpp"
#include "ov/commands/output/test_run_text.hpp"
#include "ov/commands/workcopy/copy_access.hpp"
#include "ov/commands/workcopy/working_copy.hpp"
#include "ov/core/json_read.hpp"
#include "ov/core/selector.hpp"

namespace ov::test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Owner written into the spec when --owner is absent, and quoted in the warning that asks for a
// real team.
constexpr std::string_view placeholder_owner = "unowned";

}  // namespace

std::vector<std::string> import_warnings(const runner_import::RecordingImport& import,
                                         bool owner_given) {
  std::vector<std::string> warnings;
  if (!owner_given)
    warnings.push_back(fmt::format("metadata.owner is {}: set the owning team", placeholder_owner));
  warnings.insert(warnings.end(), import.warnings.begin(), import.warnings.end());
  for (const auto& typed : import.typed_values)
    warnings.push_back(
        fmt::format("line {}: typed value ({} characters) for {} is a literal in "
                    "the spec",
                    typed.line, typed.characters, typed.selector));
  return warnings;
}

Result<int> import_chrome(CommandContext& ctx, const cli::TestImportChrome& args) {
  TRY_ASSIGN(const auto text, file::read_text_file(ctx.cwd / args.file));
  auto recording = ov::json::value_from_str(text);
  // A parse error is reported against the user's path, with the parser's full message.
  if (!recording)
    return fail_plain(
        fmt::format("{}: {}", file::display_path(args.file), recording.error().full_text()));

  // Fields in order are name, owner (the placeholder when --owner is absent), interval and
  // selector; the selector starts empty and is filled only from --selector.
  runner_import::RecordingImportOptions options{
      args.name, args.owner.value_or(std::string(placeholder_owner)), args.interval, {}};
  if (args.selector) {
    TRY_ASSIGN(const auto selector, selector::parse_selector_arg(*args.selector));
    options.selector = selector::to_json(selector);
  }
  auto import = runner_import::convert_recording(options, *recording);
  if (!import) return fail_plain(import.error().display());
  const auto warnings = import_warnings(*import, args.owner.has_value());

  TRY_ASSIGN(const auto held, workcopy::find_locked_working_copy(ctx.cwd));
  // Output paths from the import are relative; they land under the locked working copy's root when
  // one is found, else under cwd.
  const fs::path root = held ? held->wc.root : ctx.cwd;
  // Both places judged before the first file is written.
  TRY(workcopy::check_may_write(root, import->test.path));
  if (import->monitor) TRY(workcopy::check_may_write(root, import->monitor->path));
  TRY(workcopy::write_file(root, import->test.path, import->test.text));
  std::vector<fs::path> written = {root / import->test.path};
  if (import->monitor) {
    TRY(workcopy::write_file(root, import->monitor->path, import->monitor->text));
    written.push_back(root / import->monitor->path);
  }

  if (ctx.json) {
    TRY_ASSIGN(const auto files, output::paths_to_json(written));
    json typed = json::array();
    for (const auto& value : import->typed_values)
      typed.push_back(
          {{"line", value.line}, {"selector", value.selector}, {"length", value.characters}});
    json monitor = nullptr;
    // files[1] exists only in this case, because `written` gets a second entry only when a monitor
    // was written.
    if (import->monitor) monitor = {{"path", import->monitor->path}, {"file", files[1]}};
    const json out = {{"path", import->test.path},
                      {"file", files[0]},
                      {"monitor", std::move(monitor)},
                      {"warnings", warnings},
                      {"dropped_passwords", import->dropped_passwords},
                      {"typed_values", std::move(typed)}};
    TRY(output::print_json(ctx, out));
    return 0;
  }
  std::string out = wrote_lines(written);
  // Text mode lists the written files, then the dropped-password count if it is nonzero, then each
  // warning with a "warning: " prefix.
  if (import->dropped_passwords != 0)
    out += fmt::format("dropped {} password value(s): use secret references\n",
                       import->dropped_passwords);
  for (const auto& warning : warnings) out += "warning: " + warning + "\n";
  TRY(output::write_out(ctx, out));
  return 0;
}

}  // namespace ov::test
