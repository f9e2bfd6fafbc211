/*
 * Runs the service-account commands: list, create and delete, all against one collection path.
 * Create sends the name with optional description and owner and reports the new id from the
 * answer. Delete looks the account up by name and then deletes it.
 */
#include "ov/commands/cmds/admin/service_accounts.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/admin/lookups.hpp"
#include "ov/commands/output/admin_printers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"
#include "request_parts.hpp"

namespace ov::admin {

namespace {

constexpr std::string_view accounts_path = "/api/v1/service-accounts";

}  // namespace

Result<int> run_service_account_command(CommandContext& ctx,
                                        const ServiceAccountCommand& command) {
  if (std::holds_alternative<ServiceAccountList>(command)) {
    TRY_ASSIGN(const auto answer, api::get(*ctx.transport, accounts_path));
    TRY(output::print_service_accounts(ctx, answer));
  } else if (const auto* create = std::get_if<ServiceAccountCreate>(&command)) {
    // description and owner become JSON null when absent; the owner is sent as typed, with no
    // look-up.
    const nlohmann::json body = {{"name", create->name},
                                 {"description", text_or_null(create->description)},
                                 {"owner", text_or_null(create->owner)}};
    TRY_ASSIGN(const auto answer, api::post(*ctx.transport, accounts_path, body));
    TRY(output::print_done(ctx,
                           fmt::format("created service account {} ({})", create->name,
                                       output::field_cell(answer, "id")),
                           answer));
  } else {
    const auto& account = std::get<ServiceAccountDelete>(command).account;
    // The account is given by name and matched against the "name" field of the collection; the id
    // found is then encoded as one path segment.
    TRY_ASSIGN(const auto id, resolve_id_by_name(ctx, accounts_path, "name", account, "<ACCOUNT>"));
    TRY_ASSIGN(const auto path, item_path(accounts_path, id, "<ACCOUNT>"));
    TRY(api::delete_(*ctx.transport, path, api::unread));
    TRY(output::print_done(ctx, fmt::format("deleted service account {}", account), nullptr));
  }
  return 0;
}

}  // namespace ov::admin
