/*
 * Runs the team commands: list, show, create, update, delete, and adding or removing members.
 * Every command that names an existing team resolves it to an id through team_path first. Member
 * commands resolve the team, then the user, and build the path of the membership item under the
 * team. Create and update bodies come from team_create_body and team_update_body, and each branch
 * prints its outcome and returns 0.
 */
#include "ov/commands/cmds/admin/teams.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/admin/lookups.hpp"
#include "ov/commands/output/admin_printers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/paging.hpp"
#include "request_parts.hpp"

namespace ov::admin {

namespace {

constexpr std::string_view teams_path = "/api/v1/teams";

// The team name is resolved to an id, then encoded, e.g. /api/v1/teams/<id>.
Result<std::string> team_path(CommandContext& ctx, std::string_view team) {
  TRY_ASSIGN(const auto id, resolve_team(ctx, team, "<TEAM>"));
  return item_path(teams_path, id, "<TEAM>");
}

Result<void> run_member_command(CommandContext& ctx, const TeamMemberCommand& command) {
  const bool add = std::holds_alternative<TeamMemberAdd>(command);
  // Both member alternatives have `team` and `user` fields, so one visit reads either without
  // checking which it is.
  const std::string& team =
      std::visit([](const auto& m) -> const std::string& { return m.team; }, command);
  const std::string& user =
      std::visit([](const auto& m) -> const std::string& { return m.user; }, command);
  TRY_ASSIGN(const auto team_at, team_path(ctx, team));
  TRY_ASSIGN(const auto user_id, resolve_member(ctx, user, "<USER>"));
  // The path is the team's path, then /members/ and the encoded user id; add and remove use the
  // same path and differ only in method.
  TRY_ASSIGN(const auto path, item_path(team_at + "/members", user_id, "<USER>"));
  if (add) {
    // Adding is a PUT of an empty JSON object on the membership path.
    TRY(api::put(*ctx.transport, path, nlohmann::json::object(), api::unread));
    return output::print_done(ctx, fmt::format("added {} to {}", user, team), nullptr);
  }
  TRY(api::delete_(*ctx.transport, path, api::unread));
  return output::print_done(ctx, fmt::format("removed {} from {}", user, team), nullptr);
}

}  // namespace

nlohmann::json team_create_body(const TeamCreate& create) {
  return {{"slug", create.slug},
          {"display_name", create.display_name.value_or(create.slug)},
          {"external_id", text_or_null(create.external_id)}};
}

nlohmann::json team_update_body(const TeamUpdate& update) {
  auto body = nlohmann::json::object();
  if (update.display_name) body["display_name"] = *update.display_name;
  // Only the fields given are sent; an empty --external-id sends null, and a missing one leaves
  // the key out.
  if (update.external_id) {
    body["external_id"] =
        update.external_id->empty() ? nlohmann::json(nullptr) : nlohmann::json(*update.external_id);
  }
  return body;
}

Result<int> run_team_command(CommandContext& ctx, const TeamCommand& command) {
  if (std::holds_alternative<TeamList>(command)) {
    TRY_ASSIGN(const auto all, api::list_all(*ctx.transport, teams_path));
    TRY(output::print_team_list(ctx, all));
  } else if (const auto* show = std::get_if<TeamShow>(&command)) {
    TRY_ASSIGN(const auto path, team_path(ctx, show->team));
    TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
    TRY(output::print_team_show(ctx, answer));
  } else if (const auto* create = std::get_if<TeamCreate>(&command)) {
    TRY_ASSIGN(const auto answer,
               api::post(*ctx.transport, teams_path, team_create_body(*create), api::unread));
    TRY(output::print_done(ctx, fmt::format("created team {}", create->slug), answer));
  } else if (const auto* update = std::get_if<TeamUpdate>(&command)) {
    TRY_ASSIGN(const auto path, team_path(ctx, update->team));
    TRY_ASSIGN(const auto answer,
               api::patch(*ctx.transport, path, team_update_body(*update), api::unread));
    TRY(output::print_done(ctx, fmt::format("updated team {}", update->team), answer));
  } else if (const auto* remove = std::get_if<TeamDelete>(&command)) {
    TRY_ASSIGN(const auto path, team_path(ctx, remove->team));
    TRY(api::delete_(*ctx.transport, path, api::unread));
    TRY(output::print_done(ctx, fmt::format("deleted team {}", remove->team), nullptr));
  } else {
    // Every alternative not matched above must be TeamMember, or std::get throws
    // std::bad_variant_access.
    TRY(run_member_command(ctx, std::get<TeamMember>(command).command));
  }
  return 0;
}

}  // namespace ov::admin
