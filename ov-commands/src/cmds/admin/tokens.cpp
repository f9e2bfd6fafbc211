/*
 * Runs the token commands: list, create and revoke. Create first resolves an optional service
 * account by name, builds the body with token_create_body, posts it once, and prints the answer
 * through print_new_token, because the secret is shown only then. Revoke deletes by the id given.
 */
#include "ov/commands/cmds/admin/tokens.hpp"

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

constexpr std::string_view tokens_path = "/api/v1/tokens";

Result<void> create_token(CommandContext& ctx, const TokenCreate& create) {
  std::optional<std::string> account_id;
  // Without --service-account, account_id stays empty and the body sends service_account_id as
  // null.
  if (create.service_account) {
    // The account is matched by its "name" field in /api/v1/service-accounts.
    TRY_ASSIGN(account_id,
               resolve_id_by_name(ctx, "/api/v1/service-accounts", "name", *create.service_account,
                                  "--service-account <SERVICE_ACCOUNT>"));
  }
  // The API layer sends token creates once, without an idempotency key: a resend could make a
  // second token whose secret nobody sees.
  TRY_ASSIGN(const auto answer,
             api::post(*ctx.transport, tokens_path, token_create_body(create, account_id)));
  // The message carries the name and id from the server's answer, not the name typed.
  return output::print_new_token(
      ctx, answer,
      fmt::format("token {} ({}): shown once, store it now", output::field_cell(answer, "name"),
                  output::field_cell(answer, "id")));
}

}  // namespace

nlohmann::json token_create_body(const TokenCreate& create,
                                 const std::optional<std::string>& service_account_id) {
  nlohmann::json body = {{"name", create.name},
                         {"service_account_id", text_or_null(service_account_id)},
                         {"expires_at", text_or_null(create.expires)}};
  // The roles key is sent only when at least one role is given; an empty list leaves it out.
  if (!create.roles.empty()) body["roles"] = create.roles;
  return body;
}

Result<int> run_token_command(CommandContext& ctx, const TokenCommand& command) {
  if (std::holds_alternative<TokenList>(command)) {
    TRY_ASSIGN(const auto answer, api::get(*ctx.transport, tokens_path));
    TRY(output::print_token_list(ctx, answer));
  } else if (const auto* create = std::get_if<TokenCreate>(&command)) {
    TRY(create_token(ctx, *create));
  } else {
    // Revoke uses the id as given, with no look-up by name.
    const auto& id = std::get<TokenRevoke>(command).id;
    TRY_ASSIGN(const auto path, item_path(tokens_path, id, "<ID>"));
    TRY(api::delete_(*ctx.transport, path, api::unread));
    TRY(output::print_done(ctx, fmt::format("revoked token {}", id), nullptr));
  }
  return 0;
}

}  // namespace ov::admin
