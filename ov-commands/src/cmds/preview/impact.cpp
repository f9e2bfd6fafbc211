/*
 * Posts the working copy's payload, overlay included, to the impact preview and prints the answer
 * by the --by keys. The keys are joined with commas, such as owner,stage, and left out when none
 * are given.
 */
#include "ov/commands/cmds/preview/impact.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/preview/payload.hpp"
#include "ov/commands/output/changeset_printers.hpp"

namespace ov::preview {

Result<int> run_impact(CommandContext& ctx, const cli::ImpactArgs& args) {
  TRY_ASSIGN(nlohmann::json body, working_copy_payload(ctx, false));
  if (!args.by.empty()) body["group_by"] = fmt::format("{}", fmt::join(args.by, ","));
  TRY_ASSIGN(const auto answer,
             api::post(*ctx.transport, "/api/v1/preview/impact", std::move(body)));
  TRY(output::print_impact(ctx, answer, args.by));
  return 0;
}

}  // namespace ov::preview
