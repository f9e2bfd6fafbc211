#pragma once
// `targets`: the tenant's target sets, their versions, differences and runs, and the push that
// replaces a pushed set's targets.

#include <string>
#include <string_view>

#include "ov/commands/cmds/targets/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::targets {

// The GET path of `targets show`: the set, or one of its versions (then without the query);
// "?q=" with the text encoded as a path segment ("%20" for a space) when `q` is given.
Result<std::string> target_show_path(const cli::TargetsShow& args);

// "/api/v1/targets/{name}/versions/{version}/diff", with "?against=" when one is given.
Result<std::string> target_diff_path(const cli::TargetsDiff& args);

// "/api/v1/targets/{name}/push", with "?dry_run=true" for a dry run.
Result<std::string> target_push_path(std::string_view name, bool dry_run);

// Runs one `targets` subcommand: 0, or 3 for a push that is (or would be) held for approval.
Result<int> run_targets(CommandContext& ctx, const cli::TargetsCommand& command);

}  // namespace ov::targets
