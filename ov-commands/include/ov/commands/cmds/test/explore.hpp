#pragma once
// `test explore`: interactive exploration sessions on an exploration runner, started at a URL,
// a desktop app or a Test file's target, driven with script fragments, read and stopped.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "ov/commands/cmds/test/explore_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::test {

// The session to act on: `--session` as given, else the one open session (usage errors for
// none or several; an error when that session has no id).
Result<std::string> explore_session_id(const std::optional<std::string>& session,
                                       CommandContext& ctx);

// Takes "screenshot" out of the result (it is never printed) and, when a path is given and the
// answer carried one, writes it decoded where the user's path leads (a link's target, a pipe, the
// program's own output), owner-only, its missing folders made; the written path.
Result<std::optional<std::filesystem::path>> write_screenshot(
    CommandContext& ctx, nlohmann::json& result, const std::optional<std::filesystem::path>& path);

// Writes the screenshot and prints the result; 0 when it passed, else 3.
Result<int> print_explore_result(CommandContext& ctx, nlohmann::json result,
                                 const std::optional<std::filesystem::path>& screenshot);

// Runs one `test explore` subcommand; its exit code.
Result<int> explore_family(CommandContext& ctx, const cli::ExploreCommand& command);

}  // namespace ov::test
