/*
 * Runs the trust-anchor commands: list, create and delete. Create reads the CA bundle file and
 * posts it with the name and the optional CRL URL and host mapping. Delete resolves the anchor by
 * name to an id before deleting.
 */
#include "ov/commands/cmds/admin/trust_anchors.hpp"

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

constexpr std::string_view anchors_path = "/api/v1/trust-anchors";

Result<void> create_anchor(CommandContext& ctx, const TrustAnchorCreate& create) {
  // The bundle goes to the server as read: only the server parses the certificates.
  TRY_ASSIGN(auto pem, file::read_text_file(ctx.cwd / create.ca_cert));
  // crl_url and host_mapping become JSON null when absent.
  const nlohmann::json body = {{"name", create.name},
                               {"ca_pem", std::move(pem)},
                               {"crl_url", text_or_null(create.crl_url)},
                               {"host_mapping", text_or_null(create.host_mapping)}};
  TRY_ASSIGN(const auto answer, api::post(*ctx.transport, anchors_path, body));
  return output::print_done(ctx,
                            fmt::format("created trust anchor {} ({})", create.name,
                                        output::field_cell(answer, "id")),
                            answer);
}

}  // namespace

Result<int> run_trust_anchor_command(CommandContext& ctx, const TrustAnchorCommand& command) {
  if (std::holds_alternative<TrustAnchorList>(command)) {
    TRY_ASSIGN(const auto answer, api::get(*ctx.transport, anchors_path));
    TRY(output::print_trust_anchors(ctx, answer));
  } else if (const auto* create = std::get_if<TrustAnchorCreate>(&command)) {
    TRY(create_anchor(ctx, *create));
  } else {
    const auto& anchor = std::get<TrustAnchorDelete>(command).id;
    // The argument is matched against the "name" field of the anchors list, and the id found is
    // what gets encoded in the path.
    TRY_ASSIGN(const auto id, resolve_id_by_name(ctx, anchors_path, "name", anchor, "<ID>"));
    TRY_ASSIGN(const auto path, item_path(anchors_path, id, "<ID>"));
    TRY(api::delete_(*ctx.transport, path, api::unread));
    TRY(output::print_done(ctx, fmt::format("deleted trust anchor {}", id), nullptr));
  }
  return 0;
}

}  // namespace ov::admin
