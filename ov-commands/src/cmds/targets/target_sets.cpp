#include "ov/commands/cmds/targets/target_sets.hpp"

#include <nlohmann/json.hpp>
#include <variant>

#include "ov/commands/api.hpp"
#include "ov/commands/file_push.hpp"
#include "ov/commands/output/rollout_printers.hpp"

namespace ov::targets {

namespace {

Result<int> run_subcommand(CommandContext& ctx, const cli::TargetsList&) {
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, "/api/v1/targets"));
  TRY(output::print_target_sets(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::TargetsShow& args) {
  TRY_ASSIGN(const auto path, target_show_path(args));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
  TRY(output::print_target_set_show(ctx, answer, args.version.has_value()));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::TargetsVersions& args) {
  TRY_ASSIGN(const auto path, target_set_path(args.name));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path + "/versions"));
  TRY(output::print_target_versions(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::TargetsDiff& args) {
  TRY_ASSIGN(const auto path, target_diff_path(args));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
  TRY(output::print_target_diff(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::TargetsRuns& args) {
  TRY_ASSIGN(const auto path, target_set_path(args.name));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path + "/runs"));
  TRY(output::print_target_runs(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::TargetsPush& args) {
  TRY_ASSIGN(const auto path, target_push_path(args.name, args.dry_run));
  return cmds::push_file(ctx, path, ctx.cwd / args.file, args.dry_run);
}

}  // namespace

Result<std::string> target_show_path(const cli::TargetsShow& args) {
  TRY_ASSIGN(const std::string set, target_set_path(args.name));
  if (args.version) return set + "/versions/" + std::to_string(*args.version);
  if (args.q) return set + "?q=" + api::encode_component(*args.q);
  return set;
}

Result<std::string> target_diff_path(const cli::TargetsDiff& args) {
  TRY_ASSIGN(std::string path, target_set_path(args.name));
  path += "/versions/" + std::to_string(args.version) + "/diff";
  if (args.against) path += "?against=" + std::to_string(*args.against);
  return path;
}

Result<std::string> target_push_path(std::string_view name, bool dry_run) {
  TRY_ASSIGN(const auto path, target_set_path(name));
  return path + (dry_run ? "/push?dry_run=true" : "/push");
}

Result<int> run_targets(CommandContext& ctx, const cli::TargetsCommand& command) {
  return std::visit([&](const auto& args) { return run_subcommand(ctx, args); }, command);
}

}  // namespace ov::targets
