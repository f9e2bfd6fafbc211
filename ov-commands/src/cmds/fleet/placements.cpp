/*
 * Fetches /api/v1/placements with one GET and prints the answer. A failed request or print returns
 * its error; otherwise the exit code is 0.
 */
#include "ov/commands/cmds/fleet/placements.hpp"

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/output/fleet_printers.hpp"

namespace ov::fleet {

Result<int> run_placements(CommandContext& ctx) {
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, "/api/v1/placements"));
  TRY(output::print_placements(ctx, answer));
  return 0;
}

}  // namespace ov::fleet
