/*
 * Carries out the audit commands: listing events with optional filters, and the list, create,
 * update and delete of audit sinks. Events are fetched with list_all from a path whose query is
 * built by audit_events_path. Sink create and update send the JSON file named on the command line
 * as the body. Each branch ends in a printer or print_done, and run_audit_command returns 0 when
 * nothing fails.
 */
#include "ov/commands/cmds/admin/audit.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/output/admin_printers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/commands/paging.hpp"
#include "request_parts.hpp"

namespace ov::admin {

namespace {

constexpr std::string_view sinks_path = "/api/v1/audit/sinks";

// Tries each alternative in turn; whatever is left over must be AuditSinkDelete.
Result<void> run_sink_command(CommandContext& ctx, const AuditSinkCommand& command) {
  if (std::holds_alternative<AuditSinkList>(command)) {
    TRY_ASSIGN(const auto answer, api::get(*ctx.transport, sinks_path));
    return output::print_audit_sinks(ctx, answer);
  }
  if (const auto* create = std::get_if<AuditSinkCreate>(&command)) {
    TRY_ASSIGN(auto definition, file::read_json_file(ctx.cwd / create->file));
    TRY_ASSIGN(const auto answer, api::post(*ctx.transport, sinks_path, std::move(definition)));
    return output::print_done(
        ctx, fmt::format("created audit sink {}", output::field_cell(answer, "id")), answer);
  }
  if (const auto* update = std::get_if<AuditSinkUpdate>(&command)) {
    TRY_ASSIGN(auto definition, file::read_json_file(ctx.cwd / update->file));
    // The id is checked and placed into the path by item_path; `<ID>` names the argument in its
    // error.
    TRY_ASSIGN(const auto path, item_path(sinks_path, update->id, "<ID>"));
    TRY_ASSIGN(const auto answer,
               api::patch(*ctx.transport, path, std::move(definition), api::unread));
    return output::print_done(ctx, fmt::format("updated audit sink {}", update->id), answer);
  }
  const auto& id = std::get<AuditSinkDelete>(command).id;
  TRY_ASSIGN(const auto path, item_path(sinks_path, id, "<ID>"));
  // With api::unread the reply body is not kept, so the printed result is null.
  TRY(api::delete_(*ctx.transport, path, api::unread));
  return output::print_done(ctx, fmt::format("deleted audit sink {}", id), nullptr);
}

}  // namespace

// The object is split at its first slash: `host/a/b` gives kind `host` and id `a/b`, while `host`
// alone is a usage error. Filters left unset stay nullopt.
Result<std::string> audit_events_path(const AuditEvents& events) {
  std::optional<std::string> kind;
  std::optional<std::string> id;
  if (events.object) {
    const auto slash = events.object->find('/');
    if (slash == std::string::npos) return fail_usage("--object is KIND/ID");
    kind = events.object->substr(0, slash);
    id = events.object->substr(slash + 1);
  }
  return api::with_query("/api/v1/audit/events", {{"object_kind", kind},
                                                  {"object_id", id},
                                                  {"actor_id", events.actor},
                                                  {"since", events.since},
                                                  {"action", events.action}});
}

Result<int> run_audit_command(CommandContext& ctx, const AuditCommand& command) {
  if (const auto* events = std::get_if<AuditEvents>(&command)) {
    TRY_ASSIGN(const auto path, audit_events_path(*events));
    // Every event at the filtered path is fetched before anything is printed.
    TRY_ASSIGN(const auto all, api::list_all(*ctx.transport, path));
    TRY(output::print_audit_events(ctx, all));
  } else {
    TRY(run_sink_command(ctx, std::get<AuditSink>(command).command));
  }
  return 0;
}

}  // namespace ov::admin
