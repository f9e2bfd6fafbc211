/*
 * Runs the zone commands: list, create and delete. Create parses KEY=VALUE labels into a JSON
 * object and posts them with the CIDR. Delete resolves the zone by its CIDR to an id, then deletes
 * that item.
 */
#include "ov/commands/cmds/admin/zones.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/cmds/admin/lookups.hpp"
#include "ov/commands/output/admin_printers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"
#include "request_parts.hpp"

namespace ov::admin {

namespace {

constexpr std::string_view zones_path = "/api/v1/network-zones";

Result<void> create_zone(CommandContext& ctx, const ZoneCreate& create) {
  // A label that does not parse returns its error before any request is made.
  TRY_ASSIGN(const auto labels, cmd::parse_key_value_args(create.labels));
  const nlohmann::json body = {{"cidr", create.cidr}, {"labels", labels}};
  TRY_ASSIGN(const auto answer, api::post(*ctx.transport, zones_path, body));
  // The message shows the CIDR and id from the server's answer.
  return output::print_done(ctx,
                            fmt::format("created zone {} ({})", output::field_cell(answer, "cidr"),
                                        output::field_cell(answer, "id")),
                            answer);
}

}  // namespace

Result<int> run_zone_command(CommandContext& ctx, const ZoneCommand& command) {
  if (std::holds_alternative<ZoneList>(command)) {
    TRY_ASSIGN(const auto answer, api::get(*ctx.transport, zones_path));
    TRY(output::print_zone_list(ctx, answer));
  } else if (const auto* create = std::get_if<ZoneCreate>(&command)) {
    TRY(create_zone(ctx, *create));
  } else {
    const auto& zone = std::get<ZoneDelete>(command).id;
    TRY_ASSIGN(const auto id, resolve_id_by_name(ctx, zones_path, "cidr", zone, "<ID>"));
    TRY_ASSIGN(const auto path, item_path(zones_path, id, "<ID>"));
    TRY(api::delete_(*ctx.transport, path, api::unread));
    // The message names the resolved id, not the CIDR that was typed.
    TRY(output::print_done(ctx, fmt::format("deleted zone {}", id), nullptr));
  }
  return 0;
}

}  // namespace ov::admin
