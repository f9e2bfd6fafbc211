/*
 * Runs the rollout subcommands (list, show, start and wait) and the state changes (pause, resume,
 * advance, abort, approve and start-stage), plus the releases listing. run_rollout visits the
 * command variant. The exact overloads take the plain subcommands, and the constrained template
 * takes every type derived from cli::RolloutAct. That template posts to the action segment chosen
 * by action_segment, through post_action. Each request path comes from rollout_path or
 * rollouts_list_path.
 */
#include "ov/commands/cmds/rollout/rollouts.hpp"

#include <nlohmann/json.hpp>
#include <type_traits>
#include <variant>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/rollout/rollout_wait.hpp"
#include "ov/commands/output/rollout_printers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/paging.hpp"
#include "ov/commands/workcopy/revisions.hpp"

namespace ov::rollout {

namespace {

using api::text_or_null;

// The path segment of each state change.
template <class T>
constexpr std::string_view action_segment() {
  if constexpr (std::is_same_v<T, cli::RolloutPause>) return "pause";
  if constexpr (std::is_same_v<T, cli::RolloutResume>) return "resume";
  if constexpr (std::is_same_v<T, cli::RolloutAdvance>) return "advance";
  if constexpr (std::is_same_v<T, cli::RolloutAbort>) return "abort";
  if constexpr (std::is_same_v<T, cli::RolloutApprove>) return "approve";
  if constexpr (std::is_same_v<T, cli::RolloutStartStage>) return "start-stage";
  // Any type not listed above yields an empty view.
  return {};
}

Result<int> run_subcommand(CommandContext& ctx, const cli::RolloutList& args) {
  // list_all collects the list, which is filtered by --state only when it is given.
  TRY_ASSIGN(const auto all, api::list_all(*ctx.transport, rollouts_list_path(args.state)));
  TRY(output::print_rollouts(ctx, all));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::RolloutShow& args) {
  TRY_ASSIGN(const auto path, rollout_path(args.ro));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
  TRY(output::print_rollout_show(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::RolloutStart& args) {
  // The target revision is --to when given, otherwise the latest revision from the working copy.
  std::int64_t to = 0;
  if (args.to) {
    to = *args.to;
  } else {
    TRY_ASSIGN(to, workcopy::latest_revision(ctx));
  }
  TRY_ASSIGN(const auto answer,
             api::post(*ctx.transport, "/api/v1/rollouts",
                       nlohmann::json{{"agent_kind", types::agent_kind_text(args.kind)},
                                      {"policy", text_or_null(args.policy)},
                                      {"to_revision", to}}));
  TRY(output::print_rollout_started(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::RolloutWait& args) {
  return wait_rollout(ctx, args.ro);
}

// Selected for every alternative derived from RolloutAct, each of which carries ro and reason.
template <class T>
requires std::is_base_of_v<cli::RolloutAct, T> Result<int> run_subcommand(CommandContext& ctx,
                                                                          const T& args) {
  TRY(post_action(ctx, args.ro, args.reason, action_segment<T>()));
  return 0;
}

}  // namespace

Result<std::string> rollout_path(std::string_view ro) {
  TRY_ASSIGN(const auto segment, api::path_segment(ro, "<RO>"));
  return "/api/v1/rollouts/" + segment;
}

std::string rollouts_list_path(const std::optional<std::string>& state) {
  return api::with_query("/api/v1/rollouts", {{"state", state}});
}

Result<void> post_action(CommandContext& ctx, std::string_view ro,
                         const std::optional<std::string>& reason, std::string_view action) {
  TRY_ASSIGN(const auto path, rollout_path(ro));
  // Example: ro "7" with action "pause" posts {"reason": ...} to /api/v1/rollouts/7/pause.
  TRY_ASSIGN(const auto answer, api::post(*ctx.transport, path + "/" + std::string(action),
                                          nlohmann::json{{"reason", text_or_null(reason)}}));
  return output::print_rollout_state(ctx, answer);
}

Result<int> run_rollout(CommandContext& ctx, const cli::RolloutCommand& command) {
  return std::visit([&](const auto& args) { return run_subcommand(ctx, args); }, command);
}

Result<int> run_releases(CommandContext& ctx) {
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, "/api/v1/releases"));
  TRY(output::print_releases(ctx, answer));
  return 0;
}

}  // namespace ov::rollout
