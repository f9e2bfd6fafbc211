/*
 * Runs the `test explore` subcommands against the server's explore-sessions API. explore_family
 * uses std::visit to send each parsed subcommand to its run_subcommand overload. start builds a
 * JSON request body from the command line, and optionally from a Test file's resolved target, then
 * posts it. do and snapshot both post a script fragment to the session's "/do" endpoint;
 * snapshot's fragment is empty. When no --session is given, explore_session_id lists the open
 * sessions and takes the only one. The start, do and snapshot responses go through
 * print_explore_result, which moves any base64 screenshot out of the JSON into the requested file
 * before printing and choosing the exit code.
 */
#include "ov/commands/cmds/test/explore.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <variant>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/cmds/test/evidence.hpp"
#include "ov/commands/cmds/test/launch.hpp"
#include "ov/commands/cmds/test/try.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/suite_printers.hpp"
#include "ov/commands/output/test_printers.hpp"
#include "ov/commands/output/test_run_text.hpp"
#include "ov/core/base64.hpp"
#include "ov/core/private_file.hpp"

namespace ov::test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Collection path for exploration sessions: list and start use it as is, and session_path appends
// one checked segment for a single session.
constexpr std::string_view sessions_path = "/api/v1/explore-sessions";

// api::path_segment vets the id as a single path segment and names "--session <SESSION>" in its
// error, so every per-session request goes through this check.
Result<std::string> session_path(std::string_view id) {
  TRY_ASSIGN(const auto segment, api::path_segment(id, "--session <SESSION>"));
  return std::string(sessions_path) + "/" + segment;
}

// "watch it at {server}/live?session={id}" on standard error, for a person at a terminal.
void announce_live_page(CommandContext& ctx, const json& result) {
  // The hint goes only to a person at a terminal in text mode; piped or --json runs get nothing,
  // and a missing server or session id also skips it.
  if (!ctx.stdout_is_terminal || ctx.json) return;
  const auto server = ctx.transport->server();
  const std::string* id = output::text_member(output::member(result, "session"), "id");
  if (!server || !id) return;
  std::string_view base = *server;
  while (base.ends_with('/')) base.remove_suffix(1);
  output::write_err_line(ctx, fmt::format("watch it at {}/live?session={}", base, *id));
}

// The body starts with the --allow hosts and a screenshot flag. A Test file's target is merged in
// next, and then --url or --app override it.
Result<int> run_subcommand(CommandContext& ctx, const cli::ExploreStart& args) {
  json body = {{"allow_hosts", args.allow}, {"screenshot", args.screenshot.has_value()}};
  if (args.test) {
    TRY_ASSIGN(const auto loaded, load_test_file(ctx, *args.test));
    TRY_ASSIGN(const auto resolution,
               resolve_explore_target(ctx, loaded.test, args.environment, args.params));
    // Every resolution problem is printed against the Test file, and exit code 3 is returned
    // without sending any request.
    if (!resolution.problems.empty()) {
      for (const auto& problem : resolution.problems)
        output::write_err_line(
            ctx, fmt::format("error: {}: {}", file::display_path(*args.test), problem));
      return 3;
    }
    add_target_to_start_body(resolution.target, body);
  }
  // An explicit URL wins over a desktop target from the Test file: its app and args are dropped so
  // the body names only one kind of target.
  if (args.url) {
    body["start_url"] = *args.url;
    body.erase("app");
    body.erase("args");
  }
  // --app likewise drops a Test file's start URL and browser settings. The CLI already forbids
  // --app together with URL, so this only matters against a Test file.
  if (args.app) {
    body["app"] = *args.app;
    body.erase("start_url");
    body.erase("browser");
  }
  // Checked after the overrides, so any one of URL, --app or a Test file that resolves to a target
  // satisfies it.
  if (!body.contains("start_url") && !body.contains("app"))
    return fail_usage("test explore start needs URL, --app NAME or --test FILE");
  if (args.viewport) {
    TRY_ASSIGN(body["viewport"], parse_viewport(*args.viewport));
  }
  if (args.runner) body["runner"] = *args.runner;

  // The live-page hint goes to standard error before the result is printed, and only after the
  // session was created.
  TRY_ASSIGN(auto result, api::post(*ctx.transport, sessions_path, std::move(body)));
  announce_live_page(ctx, result);
  return print_explore_result(ctx, std::move(result), args.screenshot);
}

// Shared by do and snapshot: it resolves the session, posts the script with the screenshot flag to
// "<session>/do", and prints the answer.
Result<int> run_fragment(CommandContext& ctx, const std::optional<std::string>& session,
                         std::string script, const std::optional<fs::path>& screenshot) {
  TRY_ASSIGN(const auto id, explore_session_id(session, ctx));
  json body = {{"screenshot", screenshot.has_value()}, {"script", std::move(script)}};
  TRY_ASSIGN(const auto path, session_path(id));
  TRY_ASSIGN(auto result, api::post(*ctx.transport, path + "/do", std::move(body)));
  return print_explore_result(ctx, std::move(result), screenshot);
}

Result<int> run_subcommand(CommandContext& ctx, const cli::ExploreDo& args) {
  // Exactly one source is allowed: giving both SCRIPT and --file, or neither, is a usage error.
  if (args.script.has_value() == args.file.has_value())
    return fail_usage("test explore do needs SCRIPT or --file F");
  std::string fragment;
  if (args.file) {
    // A relative --file path is resolved against the command's working directory, not the
    // process's.
    TRY_ASSIGN(fragment, file::read_text_file(ctx.cwd / *args.file));
  } else {
    fragment = *args.script;
  }
  return run_fragment(ctx, args.session, std::move(fragment), args.screenshot);
}

Result<int> run_subcommand(CommandContext& ctx, const cli::ExploreSnapshot& args) {
  // Snapshot is the do request with an empty script string.
  return run_fragment(ctx, args.session, std::string(), args.screenshot);
}

Result<int> run_subcommand(CommandContext& ctx, const cli::ExploreStop& args) {
  TRY_ASSIGN(const auto id, explore_session_id(args.session, ctx));
  TRY_ASSIGN(const auto path, session_path(id));
  TRY(api::delete_(*ctx.transport, path, api::unread));
  // In --json mode a successful stop prints nothing, and exit code 0 alone reports it.
  if (!ctx.json) TRY(output::write_out_line(ctx, "stopped " + id));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::ExploreList&) {
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, sessions_path));
  TRY(output::print_explore_sessions(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::ExploreRunners&) {
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, "/api/v1/explore-runners"));
  TRY(output::print_explore_runners(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::ExplorePair&) {
  TRY_ASSIGN(const auto answer,
             api::post(*ctx.transport, "/api/v1/explore-pairings", json::object()));
  TRY(output::print_explore_pairing(ctx, answer));
  return 0;
}

}  // namespace

// An explicit session is returned without asking the server. Otherwise the open sessions are
// listed: none or a non-array "items" is a usage error, and two or more give e.g. "2 open
// exploration sessions: pass --session (test explore list)". Exactly one yields its id.
Result<std::string> explore_session_id(const std::optional<std::string>& session,
                                       CommandContext& ctx) {
  if (session) return *session;
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, sessions_path));
  const json& items = output::member(answer, "items");
  const std::size_t count = items.is_array() ? items.size() : 0;
  if (count == 0) return fail_usage("no open exploration session: test explore start URL");
  if (count > 1)
    return fail_usage(
        fmt::format("{} open exploration sessions: pass --session (test explore list)", count));
  const std::string* id = api::usable_id(items[0], "id");
  if (!id) return fail_plain("the open exploration session has no id");
  return *id;
}

// Returns the path written, or nullopt when there was no screenshot member, it was not a string,
// or no path was asked for.
Result<std::optional<fs::path>> write_screenshot(CommandContext& ctx, json& result,
                                                 const std::optional<fs::path>& path) {
  if (!result.is_object()) return std::nullopt;
  const auto found = result.find("screenshot");
  if (found == result.end()) return std::nullopt;
  // The image is moved out before erase, because erasing the member invalidates `found`. The
  // member is removed in every case, so printed output never carries the base64 text.
  const json image = std::move(*found);
  result.erase("screenshot");
  if (!image.is_string() || !path) return std::nullopt;
  // An absolute --screenshot path replaces cwd under std::filesystem's operator/; a relative one
  // is placed under it.
  const fs::path target = ctx.cwd / *path;
  TRY_ASSIGN(const auto bytes, base64::decode(image.get_ref<const std::string&>()));
  // The user's path, its missing folders made, written where it leads (a link's target, a pipe);
  // owner-only, as the page may show what the session typed.
  if (auto placed = lib::place_typed_file(
          target, bytes, lib::Placing{.mode = 0600, .folders = lib::MissingFolders::made});
      !placed)
    return fail(std::move(placed.error()).context("writing " + file::display_path(target)));
  return target;
}

// The screenshot is written first, so the JSON or text output can report the file, and a write
// failure stops before anything is printed.
Result<int> print_explore_result(CommandContext& ctx, json result,
                                 const std::optional<fs::path>& screenshot) {
  TRY_ASSIGN(const auto written, write_screenshot(ctx, result, screenshot));
  if (ctx.json) {
    // In --json mode the saved file is added as "screenshot_file", converted with paths_to_json
    // like the other written-file lists.
    if (written && result.is_object()) {
      TRY_ASSIGN(const auto files, output::paths_to_json(std::span(&*written, 1)));
      result["screenshot_file"] = files[0];
    }
    TRY(output::print_json(ctx, result));
  } else {
    const std::span<const fs::path> files =
        written ? std::span(&*written, 1) : std::span<const fs::path>();
    TRY(output::write_out(ctx, render_explore_result(result) + wrote_lines(files)));
  }
  // The exit code comes from the server's result only after printing, so a failed step still shows
  // its output.
  return exit_code_for_result(result);
}

Result<int> explore_family(CommandContext& ctx, const cli::ExploreCommand& command) {
  return std::visit([&](const auto& args) { return run_subcommand(ctx, args); }, command);
}

}  // namespace ov::test
