/*
 * Runs the user commands: list, add, disable and enable. Add posts only a username. Disable and
 * enable share set_user_enabled, which resolves the user and patches the one "disabled" field.
 */
#include "ov/commands/cmds/admin/users.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/admin/lookups.hpp"
#include "ov/commands/output/admin_printers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/commands/paging.hpp"
#include "request_parts.hpp"

namespace ov::admin {

namespace {

constexpr std::string_view users_path = "/api/v1/users";

Result<void> add_user(CommandContext& ctx, const UserAdd& add) {
  TRY_ASSIGN(const auto answer,
             api::post(*ctx.transport, users_path, {{"username", add.username}}));
  return output::print_done(
      ctx, fmt::format("added {} ({})", add.username, output::field_cell(answer, "id")), answer);
}

}  // namespace

// `disabled` is sent as the value of the "disabled" field: true disables the user, false enables
// them, and the message word follows the same flag.
Result<void> set_user_enabled(CommandContext& ctx, std::string_view user, bool disabled) {
  TRY_ASSIGN(const auto id, resolve_member(ctx, user, "<USER>"));
  TRY_ASSIGN(const auto path, item_path(users_path, id, "<USER>"));
  TRY_ASSIGN(const auto answer,
             api::patch(*ctx.transport, path, {{"disabled", disabled}}, api::unread));
  return output::print_done(
      ctx, fmt::format("{} {}", disabled ? "disabled" : "enabled", user), answer);
}

Result<int> run_user_command(CommandContext& ctx, const UserCommand& command) {
  if (std::holds_alternative<UserList>(command)) {
    TRY_ASSIGN(const auto all, api::list_all(*ctx.transport, users_path));
    TRY(output::print_user_list(ctx, all));
  } else if (const auto* add = std::get_if<UserAdd>(&command)) {
    TRY(add_user(ctx, *add));
  } else if (const auto* disable = std::get_if<UserDisable>(&command)) {
    TRY(set_user_enabled(ctx, disable->user, true));
  } else {
    // Enabling passes false, which patches disabled to false.
    TRY(set_user_enabled(ctx, std::get<UserEnable>(command).user, false));
  }
  return 0;
}

}  // namespace ov::admin
