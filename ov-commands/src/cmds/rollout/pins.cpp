/*
 * Runs the pin subcommands (list, create and delete) against the API under /api/v1/pins. run_pin
 * hands the parsed command variant to the run_subcommand overload for its alternative. Create
 * sends the body built by pin_create_body, which needs exactly one target: a selector or an agent.
 * Delete builds its path with pin_path, which checks the id as a path segment before any request
 * is sent.
 */
#include "ov/commands/cmds/rollout/pins.hpp"

#include <nlohmann/json.hpp>
#include <variant>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/conversions.hpp"
#include "ov/commands/host_agent.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/rollout_printers.hpp"
#include "ov/commands/output/stream.hpp"

namespace ov::rollout {

namespace {

using api::text_or_null;

// Usage message for the target check in pin_create_body, used when neither or both targets are
// given.
constexpr const char* no_target = "give --selector with --kind, or --agent HOST";

Result<int> run_subcommand(CommandContext& ctx, const cli::PinList&) {
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, "/api/v1/pins"));
  TRY(output::print_pins(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::PinCreate& args) {
  TRY_ASSIGN(auto body, pin_create_body(ctx, args));
  TRY_ASSIGN(const auto answer, api::post(*ctx.transport, "/api/v1/pins", std::move(body)));
  TRY(output::print_pin_created(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const cli::PinDelete& args) {
  // An id that api::path_segment rejects fails here, before the DELETE is sent.
  TRY_ASSIGN(const auto path, pin_path(args.id));
  TRY(api::delete_(*ctx.transport, path, api::unread));
  // The answer of the DELETE is not shown: the id as typed says what was removed.
  if (ctx.json) {
    TRY(output::print_json(ctx, nlohmann::json{{"deleted", args.id}}));
  } else {
    TRY(output::write_out_line(ctx, "deleted pin " + args.id));
  }
  return 0;
}

}  // namespace

Result<std::string> pin_path(std::string_view id) {
  TRY_ASSIGN(const auto segment, api::path_segment(id, "<ID>"));
  return "/api/v1/pins/" + segment;
}

Result<nlohmann::json> pin_create_body(CommandContext& ctx, const cli::PinCreate& args) {
  // These fields are common to both target forms; the target fields are added only after the
  // checks below pass.
  nlohmann::json body{{"revision", args.revision},
                      {"reason", args.reason},
                      {"starts_at", text_or_null(args.from)},
                      {"expires_at", text_or_null(args.until)}};
  // Exactly one target is allowed. For example, --selector with --agent gives true == true, and no
  // target gives false == false; both fail.
  if (args.selector.has_value() == args.agent.has_value()) return fail_usage(no_target);
  if (args.agent) {
    // An agent pin takes zero or one kind; that one kind, if given, narrows how resolve_host_agent
    // looks up the host.
    if (args.kind.size() > 1) return fail_usage("an agent pin takes one --kind");
    const auto kind = args.kind.empty() ? std::nullopt : std::optional(args.kind.front());
    TRY_ASSIGN(const auto agent,
               cmds::resolve_host_agent(ctx, *args.agent, kind, "--agent <AGENT>"));
    body["agent_id"] = agent.id;
    return body;
  }
  // A selector pin needs at least one kind, and every given kind is sent in agent_kinds.
  if (args.kind.empty()) return fail_usage("a selector pin needs --kind");
  TRY_ASSIGN(const auto selector, selector::parse_selector_arg(*args.selector));
  body["selector"] = selector::to_json(selector);
  body["agent_kinds"] = agent_kind_names(args.kind);
  return body;
}

Result<int> run_pin(CommandContext& ctx, const cli::PinCommand& command) {
  // std::visit calls the run_subcommand overload whose parameter matches the alternative held.
  return std::visit([&](const auto& args) { return run_subcommand(ctx, args); }, command);
}

}  // namespace ov::rollout
