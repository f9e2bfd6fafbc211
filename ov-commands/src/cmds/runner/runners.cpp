/*
 * Runs the runner subcommands (list, show, drain and resume). A runner is an agent of the
 * orvelle-agent kind. fetch_runner turns a host into a Runner by resolving the host agent and then
 * fetching its record, and show, drain and resume all start from it. List checks --selector and
 * --group before the one paged request. run_family visits the command variant with an if constexpr
 * chain.
 */
#include "ov/commands/cmds/runner/runners.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/host_agent.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/suite_printers.hpp"
#include "ov/commands/paging.hpp"
#include "ov/core/names.hpp"

namespace ov::runner {

namespace {

// Sent as the kind filter in list_path.
constexpr std::string_view runner_kind = "orvelle-agent";

// The runner's record and the id its drain path is built from: the record's own "id", else the
// host entry's.
struct Runner {
  nlohmann::json record;
  std::string id;
};

Result<Runner> fetch_runner(CommandContext& ctx, std::string_view host) {
  // The host must resolve to an OrvelleAgent entry; the entry's id is the fallback.
  TRY_ASSIGN(auto entry, cmds::resolve_host_agent(ctx, host, types::AgentKind::OrvelleAgent));
  std::string id = std::move(entry.id);
  TRY_ASSIGN(auto record, api::get(*ctx.transport, cmds::agent_path(id)));
  // When the fetched record has a usable "id" of its own, that id replaces the entry's for the
  // drain paths.
  if (const std::string* own = api::usable_id(record, "id")) id = *own;
  return Runner{std::move(record), std::move(id)};
}

Result<int> run_list(CommandContext& ctx, const cli::RunnerList& args) {
  // A bad selector or a group that is not a label key fails before any request is made.
  if (args.selector) TRY(selector::parse_selector_arg(*args.selector));
  if (args.group && !selector::check_label_key(*args.group))
    return fail_usage(fmt::format("--group {}: not a label key", *args.group));
  TRY_ASSIGN(const auto all, api::list_all(*ctx.transport, list_path(args.selector)));
  TRY(output::print_runner_list(ctx, all, args.group));
  return 0;
}

Result<int> run_show(CommandContext& ctx, const cli::RunnerShow& args) {
  TRY_ASSIGN(const auto record, resolve_runner(ctx, args.host));
  TRY(output::print_text(ctx, record, [&] { return show_block(record); }));
  return 0;
}

Result<int> run_drain(CommandContext& ctx, const cli::RunnerDrain& args) {
  TRY_ASSIGN(const auto runner, fetch_runner(ctx, args.host));
  // An absent --reason is sent as JSON null.
  nlohmann::json reason = nullptr;
  if (args.reason) reason = *args.reason;
  TRY_ASSIGN(const auto answer, api::post(*ctx.transport, cmds::agent_path(runner.id) + "/drain",
                                          nlohmann::json{{"reason", std::move(reason)}}));
  TRY(output::print_runner_drain(ctx, answer, args.host));
  return 0;
}

Result<int> run_resume(CommandContext& ctx, const cli::RunnerResume& args) {
  TRY_ASSIGN(const auto runner, fetch_runner(ctx, args.host));
  // Resume removes the drain with a DELETE on the same /drain path that drain posts to.
  TRY(api::delete_(*ctx.transport, cmds::agent_path(runner.id) + "/drain", api::unread));
  const std::string message = fmt::format("resumed runner {}", args.host);
  if (ctx.json) {
    // With --json the output is {"message": "resumed runner HOST", "ok": true}.
    TRY(output::print_json(ctx, nlohmann::json{{"message", message}, {"ok", true}}));
  } else {
    TRY(output::write_out_line(ctx, message));
  }
  return 0;
}

}  // namespace

std::string list_path(const std::optional<std::string>& selector) {
  // The kind is always sent; the selector is added only when it is given.
  return api::with_query("/api/v1/agents",
                         {{"kind", std::string(runner_kind)}, {"selector", selector}});
}

Result<nlohmann::json> resolve_runner(CommandContext& ctx, std::string_view host) {
  TRY_ASSIGN(auto runner, fetch_runner(ctx, host));
  return std::move(runner.record);
}

Result<int> run_family(CommandContext& ctx, const cli::RunnerCommand& command) {
  return std::visit([&](const auto& args) -> Result<int> {
    using T = std::decay_t<decltype(args)>;
    // The final else takes every remaining alternative, which is RunnerResume.
    if constexpr (std::is_same_v<T, cli::RunnerList>) {
      return run_list(ctx, args);
    } else if constexpr (std::is_same_v<T, cli::RunnerShow>) {
      return run_show(ctx, args);
    } else if constexpr (std::is_same_v<T, cli::RunnerDrain>) {
      return run_drain(ctx, args);
    } else {
      return run_resume(ctx, args);
    }
  }, command);
}

}  // namespace ov::runner
