#pragma once
// `placements`: every placement's groups with the hosts picked for them and the shortfall.

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::fleet {

// Runs `placements`; 0 on success.
Result<int> run_placements(CommandContext& ctx);

}  // namespace ov::fleet
