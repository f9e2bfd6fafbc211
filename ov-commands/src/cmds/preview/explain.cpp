#include "ov/commands/cmds/preview/explain.hpp"

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/preview/payload.hpp"
#include "ov/commands/cmds/preview/render.hpp"
#include "ov/commands/output/changeset_printers.hpp"

namespace ov::preview {

Result<int> run_explain(CommandContext& ctx, const cli::ExplainArgs& args) {
  TRY_ASSIGN(nlohmann::json body, working_copy_payload(ctx, args.base));
  // Without a version, a host with one agent of the kind is named by that agent.
  TRY_ASSIGN(body["target"], pick_agent(ctx, args.host, args.kind, std::nullopt));
  body["path"] = args.key;
  TRY_ASSIGN(const auto answer,
             api::post(*ctx.transport, "/api/v1/preview/explain", std::move(body)));
  TRY(output::print_explain(ctx, answer));
  return 0;
}

}  // namespace ov::preview
