#pragma once
// Who may do what in the tenant: the subcommands of `user`, `team` (with `team member`),
// `role-binding` and `service-account`, with the records a parsed command line becomes. Names
// are looked up by the handlers; the command line keeps them as typed.

#include <optional>
#include <string>
#include <variant>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::admin {

// user list | add USERNAME | disable USER | enable USER
struct UserList {};
struct UserAdd {
  std::string username;
};
struct UserDisable {
  std::string user;
};
struct UserEnable {
  std::string user;
};
using UserCommand = std::variant<UserList, UserAdd, UserDisable, UserEnable>;

// team member add|remove TEAM USER
struct TeamMemberAdd {
  std::string team;
  std::string user;
};
struct TeamMemberRemove {
  std::string team;
  std::string user;
};
using TeamMemberCommand = std::variant<TeamMemberAdd, TeamMemberRemove>;

// team list | show TEAM | create SLUG [..] | update TEAM [..] | delete TEAM | member ...
struct TeamList {};
struct TeamShow {
  std::string team;
};
struct TeamCreate {
  std::string slug;
  std::optional<std::string> display_name;
  std::optional<std::string> external_id;
};
struct TeamUpdate {
  std::string team;
  std::optional<std::string> display_name;
  std::optional<std::string> external_id;
};
struct TeamDelete {
  std::string team;
};
struct TeamMember {
  TeamMemberCommand command;
};
using TeamCommand =
    std::variant<TeamList, TeamShow, TeamCreate, TeamUpdate, TeamDelete, TeamMember>;

// role-binding list [--due]
struct RoleBindingList {
  bool due = false;
};
// role-binding create (--user U | --team T) --role R [--tenant | --owner O | --selector S]
//   [--expires T] [--review-due T]; the parser ensures exactly one subject.
struct RoleBindingCreate {
  std::optional<std::string> user;
  std::optional<std::string> team;
  std::string role;
  bool tenant = false;
  std::optional<std::string> owner;
  std::optional<std::string> selector;
  std::optional<std::string> expires;
  std::optional<std::string> review_due;
};
// role-binding review ID [--next T] [--expires T | --no-expiry]
struct RoleBindingReview {
  std::string id;
  std::optional<std::string> next;
  std::optional<std::string> expires;
  bool no_expiry = false;
};
// role-binding delete ID
struct RoleBindingDelete {
  std::string id;
};
using RoleBindingCommand =
    std::variant<RoleBindingList, RoleBindingCreate, RoleBindingReview, RoleBindingDelete>;

// service-account list | create NAME [--description D] [--owner O] | delete ACCOUNT
struct ServiceAccountList {};
struct ServiceAccountCreate {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> owner;
};
struct ServiceAccountDelete {
  std::string account;
};
using ServiceAccountCommand =
    std::variant<ServiceAccountList, ServiceAccountCreate, ServiceAccountDelete>;

void augment_user_command(cli::Command& cmd);
cli::Parsed<UserCommand> user_command_from_matches(const cli::Matches& matches);

void augment_team_command(cli::Command& cmd);
cli::Parsed<TeamCommand> team_command_from_matches(const cli::Matches& matches);
void augment_team_member_command(cli::Command& cmd);
cli::Parsed<TeamMemberCommand> team_member_command_from_matches(const cli::Matches& matches);

void augment_role_binding_command(cli::Command& cmd);
cli::Parsed<RoleBindingCommand> role_binding_command_from_matches(const cli::Matches& matches);

void augment_service_account_command(cli::Command& cmd);
cli::Parsed<ServiceAccountCommand> service_account_command_from_matches(
    const cli::Matches& matches);

}  // namespace ov::admin
