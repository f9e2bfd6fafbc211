#pragma once
// `explain`: where the value of an instance key, or of an option below it, comes from for one
// agent of a host.

#include "ov/commands/cmds/preview/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::preview {

// Runs `explain`: the payload with the agent target and the key as "path"; 0 once printed.
Result<int> run_explain(CommandContext& ctx, const cli::ExplainArgs& args);

}  // namespace ov::preview
