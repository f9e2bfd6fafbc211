// The command lines of `user`, `team`, `role-binding` and `service-account`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cmds/admin/access_args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::admin {

using cli::Command;
using cli::Matches;
using cli::option;
using cli::Parsed;
using cli::positional;
using cli::read_empty;
using cli::read_text_arg;
using cli::RecordReader;

namespace {

// Builds a subcommand with one required positional. The id is the key that readers pass to
// RecordReader::text or read_text_arg, and value_name is only shown in help, so the id here must
// match the reader's id.
Command one_positional(const char* name, const char* about, const char* id,
                       const char* value_name) {
  return std::move(Command(name).arg(positional(id, value_name).name().required()).about(about));
}

// --- user ---

template <class Alternative>
Parsed<UserCommand> read_user_field(const Matches& m, const char* id) {
  RecordReader r(m);
  // The Alternative's single field is read under id. The id must equal the positional id given for
  // the same subcommand in augment_user_command.
  Alternative value{r.text(id)};
  return r.finish(UserCommand{std::move(value)});
}

Parsed<UserCommand> read_user_add(const Matches& m) {
  // "username" is the positional id of the add subcommand; disable and enable use "user".
  return read_user_field<UserAdd>(m, "username");
}
Parsed<UserCommand> read_user_disable(const Matches& m) {
  return read_user_field<UserDisable>(m, "user");
}
Parsed<UserCommand> read_user_enable(const Matches& m) {
  return read_user_field<UserEnable>(m, "user");
}

// --- team ---

void add_team_options(Command& cmd) {
  // Both optional options are added to create and to update, so read_team_create and
  // read_team_update read the same ids.
  cmd.arg(option("display_name", "display-name", "DISPLAY_NAME"));
  cmd.arg(option("external_id", "external-id", "EXTERNAL_ID"));
}

Command team_member_command() {
  // Built through augment_team_member_command, which is also public, so the nested form is "team
  // member add|remove TEAM USER".
  Command cmd("member");
  augment_team_member_command(cmd);
  cmd.about("Team members");
  return cmd;
}

Command team_and_user(const char* name, const char* about) {
  // The two required positionals are taken in this order, team first and then user.
  return std::move(Command(name)
                       .arg(positional("team", "TEAM").name().required())
                       .arg(positional("user", "USER").name().required())
                       .about(about));
}

template <class Alternative>
Parsed<TeamMemberCommand> read_team_and_user(const Matches& m) {
  RecordReader r(m);
  // A braced initializer evaluates its elements left to right, so "team" is read before "user".
  // Add and Remove are built with the same field order.
  Alternative value{r.text("team"), r.text("user")};
  return r.finish(TeamMemberCommand{std::move(value)});
}

Parsed<TeamCommand> read_team_create(const Matches& m) {
  RecordReader r(m);
  // create names the team by its "slug" positional, while update and delete use "team".
  TeamCreate create{r.text("slug"), r.optional_text("display_name"),
                    r.optional_text("external_id")};
  return r.finish(TeamCommand{std::move(create)});
}

Parsed<TeamCommand> read_team_update(const Matches& m) {
  RecordReader r(m);
  TeamUpdate update{r.text("team"), r.optional_text("display_name"),
                    r.optional_text("external_id")};
  return r.finish(TeamCommand{std::move(update)});
}

Parsed<TeamCommand> read_team_member(const Matches& m) {
  // m holds the matches of "member", so the nested reader dispatches on add or remove. Its error
  // is moved out and returned unchanged.
  auto command = team_member_command_from_matches(m);
  if (!command) return cli::parse_fail(std::move(command.error()));
  return TeamCommand{TeamMember{std::move(*command)}};
}

// --- role-binding ---

Command role_binding_create_command() {
  Command cmd("create");
  // Exactly one subject: each is required unless the other is given, and they exclude each
  // other through their group.
  cmd.arg(option("user", "user", "USER").name().group("subject").required_unless_present("team"));
  cmd.arg(option("team", "team", "TEAM").name().group("subject").required_unless_present("user"));
  // The role is required whatever subject or scope is given.
  cmd.arg(option("role", "role", "ROLE").name().required());
  // At most one scope; the handler asks for one when none is given.
  cmd.arg(cli::flag("tenant", "tenant").group("scope"));
  cmd.arg(option("owner", "owner", "OWNER").name().group("scope"));
  cmd.arg(option("selector", "selector", "SELECTOR").group("scope"));
  // expires and review_due are outside the scope group, so they combine with any scope or none.
  cmd.arg(option("expires", "expires", "EXPIRES").help("Expiry (RFC 3339)"));
  cmd.arg(option("review_due", "review-due", "REVIEW_DUE")
              .help("When the binding is due for review (RFC 3339)"));
  cmd.about("Bind a role");
  return cmd;
}

Command role_binding_review_command() {
  Command cmd("review");
  cmd.arg(positional("id", "ID").name().required());
  cmd.arg(option("next", "next", "NEXT")
              .help("The next review (RFC 3339); without it, no further review"));
  // --expires and --no-expiry exclude each other, so one run can set a new expiry or remove it,
  // but not both.
  cmd.arg(option("expires", "expires", "EXPIRES")
              .conflicts_with("no_expiry")
              .help("A new expiry (RFC 3339)"));
  cmd.arg(cli::flag("no_expiry", "no-expiry").help("Remove the expiry"));
  cmd.about("Record a review of a role binding");
  return cmd;
}

Parsed<RoleBindingCommand> read_role_binding_list(const Matches& m) {
  RecordReader r(m);
  RoleBindingList list{r.flag("due")};
  return r.finish(RoleBindingCommand{std::move(list)});
}

Parsed<RoleBindingCommand> read_role_binding_create(const Matches& m) {
  RecordReader r(m);
  // Aggregate initialization is positional, so this order must follow RoleBindingCreate's members.
  // user and team are optional because the group lets only one be given; tenant is a flag.
  RoleBindingCreate create{
      r.optional_text("user"),    r.optional_text("team"),      r.text("role"),
      r.flag("tenant"),           r.optional_text("owner"),     r.optional_text("selector"),
      r.optional_text("expires"), r.optional_text("review_due")};
  return r.finish(RoleBindingCommand{std::move(create)});
}

Parsed<RoleBindingCommand> read_role_binding_review(const Matches& m) {
  RecordReader r(m);
  // The fields are in RoleBindingReview's member order: the id, the optional next review, the
  // optional new expiry, then the flag.
  RoleBindingReview review{r.text("id"), r.optional_text("next"), r.optional_text("expires"),
                           r.flag("no_expiry")};
  return r.finish(RoleBindingCommand{std::move(review)});
}

// --- service-account ---

Parsed<ServiceAccountCommand> read_service_account_create(const Matches& m) {
  RecordReader r(m);
  // name is the required positional of create; description and owner are optional options added in
  // augment_service_account_command.
  ServiceAccountCreate create{r.text("name"), r.optional_text("description"),
                              r.optional_text("owner")};
  return r.finish(ServiceAccountCommand{std::move(create)});
}

}  // namespace

void augment_user_command(Command& cmd) {
  cmd.requires_subcommand();
  // list defines no arguments and is read by read_empty, so its alternative UserList is
  // default-constructed.
  cmd.subcommand(Command("list").about("Tenant members"));
  cmd.subcommand(one_positional("add", "Add a local user as a member", "username", "USERNAME"));
  cmd.subcommand(one_positional("disable", "Disable a member", "user", "USER"));
  cmd.subcommand(one_positional("enable", "Enable a member", "user", "USER"));
}

Parsed<UserCommand> user_command_from_matches(const Matches& matches) {
  // Each key must be the same string as a subcommand name in augment_user_command; the reader for
  // the parsed name builds the alternative.
  return cli::read_subcommand<UserCommand>(matches, {
                                                        {"list", read_empty<UserCommand, UserList>},
                                                        {"add", read_user_add},
                                                        {"disable", read_user_disable},
                                                        {"enable", read_user_enable},
                                                    });
}

void augment_team_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(Command("list").about("Teams"));
  cmd.subcommand(one_positional("show", "A team with its members", "team", "TEAM"));
  // Create and update start as one-positional commands and then get the same two team options
  // before being added.
  Command create = one_positional("create", "Create a team", "slug", "SLUG");
  add_team_options(create);
  cmd.subcommand(std::move(create));
  Command update = one_positional("update", "Update a team", "team", "TEAM");
  add_team_options(update);
  cmd.subcommand(std::move(update));
  cmd.subcommand(one_positional("delete", "Delete a team", "team", "TEAM"));
  // The nested member family is added last, so it appears after delete in help.
  cmd.subcommand(team_member_command());
}

Parsed<TeamCommand> team_command_from_matches(const Matches& matches) {
  // show and delete read the "team" positional through read_text_arg, matching the id given to
  // one_positional; create goes through its own reader because of the "slug" id.
  return cli::read_subcommand<TeamCommand>(
      matches, {
                   {"list", read_empty<TeamCommand, TeamList>},
                   {"show", read_text_arg<TeamCommand, TeamShow, "team">},
                   {"create", read_team_create},
                   {"update", read_team_update},
                   {"delete", read_text_arg<TeamCommand, TeamDelete, "team">},
                   {"member", read_team_member},
               });
}

void augment_team_member_command(Command& cmd) {
  cmd.requires_subcommand();
  // add and remove have the same two positionals, and one template reader builds either
  // alternative.
  cmd.subcommand(team_and_user("add", "Add a member"));
  cmd.subcommand(team_and_user("remove", "Remove a member"));
}

Parsed<TeamMemberCommand> team_member_command_from_matches(const Matches& matches) {
  return cli::read_subcommand<TeamMemberCommand>(
      matches, {
                   {"add", read_team_and_user<TeamMemberAdd>},
                   {"remove", read_team_and_user<TeamMemberRemove>},
               });
}

void augment_role_binding_command(Command& cmd) {
  cmd.requires_subcommand();
  // The --due flag is read by read_role_binding_list into RoleBindingList.
  cmd.subcommand(
      std::move(Command("list")
                    .arg(cli::flag("due", "due").help("Only bindings to review: due or expired"))
                    .about("Role bindings")));
  cmd.subcommand(role_binding_create_command());
  cmd.subcommand(role_binding_review_command());
  // The positional id "id" matches the id that read_text_arg reads for delete.
  cmd.subcommand(one_positional("delete", "Delete a role binding", "id", "ID"));
}

Parsed<RoleBindingCommand> role_binding_command_from_matches(const Matches& matches) {
  return cli::read_subcommand<RoleBindingCommand>(
      matches, {
                   {"list", read_role_binding_list},
                   {"create", read_role_binding_create},
                   {"review", read_role_binding_review},
                   {"delete", read_text_arg<RoleBindingCommand, RoleBindingDelete, "id">},
               });
}

void augment_service_account_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(Command("list").about("Service accounts"));
  Command create = one_positional("create", "Create a service account", "name", "NAME");
  create.arg(option("description", "description", "DESCRIPTION"));
  // Owner is optional; create still needs the positional name.
  create.arg(option("owner", "owner", "OWNER").name());
  cmd.subcommand(std::move(create));
  // delete's positional id is "account", the id its read_text_arg entry reads.
  cmd.subcommand(one_positional("delete", "Delete a service account", "account", "ACCOUNT"));
}

Parsed<ServiceAccountCommand> service_account_command_from_matches(const Matches& matches) {
  return cli::read_subcommand<ServiceAccountCommand>(
      matches,
      {
          {"list", read_empty<ServiceAccountCommand, ServiceAccountList>},
          {"create", read_service_account_create},
          {"delete", read_text_arg<ServiceAccountCommand, ServiceAccountDelete, "account">},
      });
}

}  // namespace ov::admin
