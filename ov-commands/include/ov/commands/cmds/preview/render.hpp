#pragma once
// `render`: the configuration one agent of a host would receive from the previewed
// specification, and the agent target that `render` and `explain` send.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "ov/commands/cmds/preview/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"
#include "ov/core/kinds.hpp"

namespace ov::preview {

// The "target" of a preview request, from GET "/api/v1/hosts/{host}": {"agent_id"} when no
// version is given and the host has exactly one agent of the kind, else {"agent_kind",
// "agent_version", "host"}. Without a kind the host's agents must share exactly one kind. The
// agent's id is the host-agent look-up's, checked (cmds::host_agent): one without a usable id
// fails here and no preview is asked for; so does a host-and-kind target whose host answer
// has no usable "name" (api::answer_text).
Result<nlohmann::json> pick_agent(CommandContext& ctx, std::string_view host,
                                  std::optional<types::AgentKind> kind,
                                  const std::optional<std::string>& version);

// 3 when the answer has an error diagnostic and no "artifact_hash", else 0.
int render_exit_code(const nlohmann::json& answer);

// Runs `render`: the content on standard output, the diagnostics on standard error.
Result<int> run_render(CommandContext& ctx, const cli::RenderArgs& args);

}  // namespace ov::preview
