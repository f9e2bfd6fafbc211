#pragma once
// `validate`: the syntax, spec and schema diagnostics of the base plus the overlay, optionally
// shown only for some files.

#include <set>
#include <string>

#include "ov/commands/cmds/workcopy/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::preview {

// The working-copy-relative texts of the given paths, ascending and without repeats. Outside a
// working copy only no paths are accepted ("paths need a working copy"); a path outside the
// working copy or one that names nothing in it ends the command before any request. The root
// among them selects everything (an empty filter).
Result<std::set<std::string>> validate_path_filter(CommandContext& ctx,
                                                   const cli::ValidateArgs& args);

// Runs `validate`: 0 when the answer's "ok" is true, else 3.
Result<int> run_validate(CommandContext& ctx, const cli::ValidateArgs& args);

}  // namespace ov::preview
