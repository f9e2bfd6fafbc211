#pragma once
// `impact`: what the working copy's changes would touch and which approvals they would need.

#include "ov/commands/cmds/preview/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::preview {

// Runs `impact`: the payload with "group_by" when keys are given; always 0 once printed.
Result<int> run_impact(CommandContext& ctx, const cli::ImpactArgs& args);

}  // namespace ov::preview
