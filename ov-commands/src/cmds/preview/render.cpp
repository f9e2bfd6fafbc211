/*
 * Chooses the agent a preview targets and runs render. pick_agent reads the host record and names
 * one agent by id when exactly one agent of the kind exists and no version is asked for. Otherwise
 * it names the host, the kind and an optional version. run_render posts the working copy payload
 * with that target, then prints the content and diagnostics, or the raw answer under --json.
 */
#include "ov/commands/cmds/preview/render.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/preview/payload.hpp"
#include "ov/commands/conversions.hpp"
#include "ov/commands/host_agent.hpp"
#include "ov/commands/output/diagnostic_lines.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/rollout_printers.hpp"
#include "ov/commands/output/stream.hpp"

namespace ov::preview {

namespace {

// The agents whose text "kind" is the kind text; a kind the program does not know (only the
// host's own agents can name one) is compared as text.
std::size_t count_of_kind(const std::vector<nlohmann::json>& agents, const std::string& kind) {
  // A kind text that parse_agent_kind rejects falls through to a plain text comparison with each
  // agent's kind member.
  if (const auto known = types::parse_agent_kind(kind))
    return agents_of_kind(agents, *known).size();
  std::size_t n = 0;
  for (const auto& agent : agents)
    if (const auto* text = output::text_member(agent, "kind"); text && *text == kind) ++n;
  return n;
}

}  // namespace

Result<nlohmann::json> pick_agent(CommandContext& ctx, std::string_view host,
                                  std::optional<types::AgentKind> kind,
                                  const std::optional<std::string>& version) {
  TRY_ASSIGN(const auto found, cmds::get_host(ctx, host));
  const nlohmann::json& answer = found.record;
  std::vector<nlohmann::json> agents;
  if (const auto& listed = output::member(answer, "agents"); listed.is_array())
    agents.assign(listed.begin(), listed.end());

  std::string kind_text;
  if (kind) {
    kind_text = types::agent_kind_text(*kind);
  } else {
    // Without --kind, the host's distinct agent kinds decide: none and several are usage errors,
    // and a single one is taken.
    const auto kinds = sorted_unique_agents(output::member(answer, "agents"));
    if (kinds.empty()) return fail_usage(fmt::format("host {} has no agents; give --kind", host));
    if (kinds.size() > 1)
      return fail_usage(fmt::format("host {} has several agent kinds; give --kind", host));
    kind_text = *kinds.begin();
  }

  // A version asks for a hypothetical agent, so it always targets by host and kind, even when one
  // agent matches.
  if (!version && count_of_kind(agents, kind_text) == 1) {
    for (const auto& agent : agents)
      if (const auto* text = output::text_member(agent, "kind"); text && *text == kind_text) {
        TRY_ASSIGN(const auto one, cmds::host_agent(found, agent));
        return nlohmann::json{{"agent_id", one.id}};
      }
  }
  // The host is named by its answer's name, read as an agent's id is: a target without a
  // usable name would preview no host at all.
  TRY_ASSIGN(auto name, api::answer_text(answer, "name", found.request));
  return nlohmann::json{{"agent_kind", kind_text},
                        {"agent_version", version ? nlohmann::json(*version) : nullptr},
                        {"host", std::move(name)}};
}

int render_exit_code(const nlohmann::json& answer) {
  // A produced artifact counts as success even alongside error diagnostics; without one, any error
  // diagnostic gives 3.
  if (!output::member(answer, "artifact_hash").is_null()) return 0;
  for (const auto& d : output::diagnostics_of(output::member(answer, "diagnostics")))
    if (d.severity == Severity::error) return 3;
  return 0;
}

Result<int> run_render(CommandContext& ctx, const cli::RenderArgs& args) {
  TRY_ASSIGN(nlohmann::json body, working_copy_payload(ctx, args.base));
  TRY_ASSIGN(body["target"], pick_agent(ctx, args.host, args.kind, args.version));
  TRY_ASSIGN(const auto answer,
             api::post(*ctx.transport, "/api/v1/preview/render", std::move(body)));
  const int code = render_exit_code(answer);
  // Under --json the answer is printed whole, but the exit code still follows the diagnostics.
  if (ctx.json) {
    TRY(output::print_json(ctx, answer));
    return code;
  }
  // Content goes to the output stream and diagnostics to the error stream, so the rendered text
  // stays apart from them.
  if (const auto* content = output::text_member(answer, "content"))
    TRY(output::write_out(ctx, *content));
  for (const auto& d : output::diagnostics_of(output::member(answer, "diagnostics")))
    output::write_err_line(ctx, output::format_diagnostic(d, output::Stream::err));
  return code;
}

}  // namespace ov::preview
