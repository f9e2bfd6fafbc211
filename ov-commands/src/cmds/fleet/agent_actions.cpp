// The changes asked of one agent: restart, approval, quarantine and release, queued actions,
// credential revocation and forgetting.

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "agent_subcommands.hpp"
#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/cmds/fleet/agent.hpp"
#include "ov/commands/output/fleet_printers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/table.hpp"

namespace ov::fleet {

namespace {

// The kind in a confirmation: the field cell of the resolved record's "kind" ("-" without one).
std::string kind_cell(const ResolvedAgent& agent) {
  return output::field_cell(agent.record, "kind");
}

// Always returns exit code 0 after printing; only a failed print returns an error instead.
Result<int> confirm(CommandContext& ctx, std::string_view text) {
  TRY(print_message(ctx, text));
  return 0;
}

}  // namespace

// The KEY=VALUE data is parsed first, so a malformed pair fails before anything is posted. The
// action word is sent through output::upper_case as "type", beside the parsed pairs as "data".
Result<nlohmann::json> action_body(const cli::AgentAction& args) {
  TRY_ASSIGN(const auto data, cmd::parse_key_value_args(args.data));
  return nlohmann::json{{"data", data}, {"type", output::upper_case(args.action)}};
}

Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentRestart&) {
  // Restart posts an empty object and prints what the platform answers. Approve, quarantine,
  // release, revoke-credential and forget discard their answer with api::unread and print a fixed
  // confirmation.
  TRY_ASSIGN(const auto answer,
             api::post(*ctx.transport, agent.path + "/restart", nlohmann::json::object()));
  TRY(output::print_agent_restart(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentApprove& args) {
  // Labels are parsed before the post, so a bad KEY=VALUE leaves the agent unapproved and nothing
  // is sent.
  TRY_ASSIGN(const auto labels, cmd::parse_key_value_args(args.labels));
  TRY(api::post(*ctx.transport, agent.path + "/approve", nlohmann::json{{"labels", labels}},
                api::unread));
  return confirm(ctx, fmt::format("approved {} agent on {}", kind_cell(agent), args.agent.host));
}

Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentQuarantine& args) {
  // The command line makes --reason required, so the body always carries a reason string.
  TRY(api::post(*ctx.transport, agent.path + "/quarantine",
                nlohmann::json{{"reason", args.reason}}, api::unread));
  return confirm(ctx, fmt::format("quarantined {} agent on {}", kind_cell(agent), args.agent.host));
}

Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentRelease& args) {
  // Release deletes the quarantine subresource that quarantine posted to, rather than posting to a
  // separate endpoint.
  TRY(api::delete_(*ctx.transport, agent.path + "/quarantine", api::unread));
  return confirm(ctx, fmt::format("released {} agent on {}", kind_cell(agent), args.agent.host));
}

Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentAction& args) {
  // Building the body can fail on the data pairs; the error returns before the post.
  TRY_ASSIGN(auto body, action_body(args));
  TRY_ASSIGN(const auto answer,
             api::post(*ctx.transport, agent.path + "/actions", std::move(body)));
  // The answer describes the queued action; it is printed rather than confirmed with fixed text.
  TRY(output::print_agent_action_queued(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentRevokeCredential& args) {
  // Revocation takes no arguments beyond the agent, so an empty JSON object is posted as the body.
  TRY(api::post(*ctx.transport, agent.path + "/revoke-credential", nlohmann::json::object(),
                api::unread));
  return confirm(ctx, fmt::format("revoked the credential of the {} agent on {}", kind_cell(agent),
                                  args.agent.host));
}

Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentForget& args) {
  // Forget deletes the agent's own path, not a subresource. The confirmation still uses the record
  // resolved beforehand, so the kind shown is the one the agent had.
  TRY(api::delete_(*ctx.transport, agent.path, api::unread));
  return confirm(ctx, fmt::format("forgot the {} agent on {}", kind_cell(agent), args.agent.host));
}

}  // namespace ov::fleet
