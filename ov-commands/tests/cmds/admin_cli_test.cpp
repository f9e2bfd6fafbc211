// The command lines of the administration commands: groups that require a subcommand, the
// subject and scope rules of role bindings, value lists, the signed --max-uses and the records
// the readers give.

#include <gtest/gtest.h>

#include "cli_parse.hpp"
#include "ov/commands/cmds/admin/args.hpp"

namespace ov::admin {
namespace {

using cli::testing::expect_outcomes;
using cli::testing::parsed_alt;
using cli::testing::parsed_as;
using K = cli::ParseErrorKind;

// Every group in the list, the nested ones such as team member, audit sink and platform catalog
// included, must end in display_help_on_missing when no subcommand follows. The cases are gathered
// first and then checked together in one expect_outcomes call.
TEST(AdminCommandLine, GroupsWithoutASubcommandShowTheirHelp) {
  std::vector<cli::testing::Outcome> cases;
  for (auto group : std::vector<cli::testing::Words>{{"user"},
                                                     {"team"},
                                                     {"team", "member"},
                                                     {"role-binding"},
                                                     {"service-account"},
                                                     {"token"},
                                                     {"mcp-grant"},
                                                     {"enrollment-token"},
                                                     {"trust-anchor"},
                                                     {"zone"},
                                                     {"audit"},
                                                     {"audit", "sink"},
                                                     {"assistant"},
                                                     {"assistant", "providers"},
                                                     {"platform"},
                                                     {"platform", "tenant"},
                                                     {"platform", "catalog"}})
    cases.push_back({group, K::display_help_on_missing});
  expect_outcomes(cases);
}

// A binding takes --user or --team as its subject, never both. --role is required, and a bare
// --tenant with no subject fails as missing. The scopes exclude each other in the pairs shown:
// --tenant with --owner, and --owner with --selector. For review, --expires and --no-expiry
// conflict, and the binding id is required.
TEST(AdminCommandLine, RoleBindingRules) {
  expect_outcomes({
      {{"role-binding", "create", "--user", "ann", "--role", "viewer"}, {}},
      {{"role-binding", "create", "--role", "viewer", "--tenant"}, K::missing_required_argument},
      {{"role-binding", "create", "--user", "ann", "--team", "ops", "--role", "viewer"},
       K::argument_conflict},
      {{"role-binding", "create", "--team", "ops"}, K::missing_required_argument, "--role"},
      {{"role-binding", "create", "--team", "ops", "--role", "r", "--tenant", "--owner", "o"},
       K::argument_conflict},
      {{"role-binding", "create", "--team", "ops", "--role", "r", "--owner", "o", "--selector",
        "a=b"},
       K::argument_conflict},
      {{"role-binding", "review", "rb1", "--expires", "2030-01-01T00:00:00Z", "--no-expiry"},
       K::argument_conflict},
      {{"role-binding", "review"}, K::missing_required_argument},
  });
  // A team binding scoped by --selector leaves the unused user and tenant absent. Both timestamps
  // come back as the exact strings typed, so the parser does no date parsing or reformatting.
  auto create = parsed_alt<RoleBindingCommand, RoleBindingCreate>(
      {"role-binding", "create", "--team", "ops", "--role", "editor", "--selector", "env=prod",
       "--expires", "2030-01-01T00:00:00Z", "--review-due", "2029-06-01T00:00:00Z"});
  ASSERT_TRUE(create);
  EXPECT_FALSE(create->user);
  EXPECT_EQ(create->team, "ops");
  EXPECT_EQ(create->role, "editor");
  EXPECT_FALSE(create->tenant);
  EXPECT_EQ(create->selector, "env=prod");
  EXPECT_EQ(create->expires, "2030-01-01T00:00:00Z");
  EXPECT_EQ(create->review_due, "2029-06-01T00:00:00Z");

  // The id keeps its slash exactly as typed. --no-expiry sets only its own flag, and next and
  // expires stay absent.
  auto review = parsed_alt<RoleBindingCommand, RoleBindingReview>(
      {"role-binding", "review", "rb/1", "--no-expiry"});
  ASSERT_TRUE(review);
  EXPECT_EQ(review->id, "rb/1");
  EXPECT_FALSE(review->next || review->expires);
  EXPECT_TRUE(review->no_expiry);
  // --due on list is a plain flag with no value.
  auto due = parsed_alt<RoleBindingCommand, RoleBindingList>({"role-binding", "list", "--due"});
  ASSERT_TRUE(due);
  EXPECT_TRUE(due->due);
}

// Each of these lines stops before a required positional: user add has no username, team member
// add has no user after the team, and service-account delete has no name.
TEST(AdminCommandLine, MembersTeamsAndAccounts) {
  expect_outcomes({
      {{"user", "add"}, K::missing_required_argument},
      {{"team", "member", "add", "ops"}, K::missing_required_argument},
      {{"service-account", "delete"}, K::missing_required_argument},
  });
  auto disable = parsed_alt<UserCommand, UserDisable>({"user", "disable", "ann@example.com"});
  ASSERT_TRUE(disable);
  EXPECT_EQ(disable->user, "ann@example.com");
  auto add = parsed_alt<UserCommand, UserAdd>({"user", "add", "ann"});
  ASSERT_TRUE(add);
  EXPECT_EQ(add->username, "ann");

  auto create = parsed_alt<TeamCommand, TeamCreate>(
      {"team", "create", "ops", "--display-name", "", "--external-id", "g-1"});
  ASSERT_TRUE(create);
  EXPECT_EQ(create->slug, "ops");
  EXPECT_EQ(create->display_name, "");  // given empty, not absent
  EXPECT_EQ(create->external_id, "g-1");
  // An update with no options carries neither optional field. This differs from the create above,
  // where a display name given as empty is present.
  auto update = parsed_alt<TeamCommand, TeamUpdate>({"team", "update", "ops"});
  ASSERT_TRUE(update);
  EXPECT_FALSE(update->display_name || update->external_id);
  // The member group is itself a variant held in member->command. The alternative is checked with
  // holds_alternative before its user is read, so a wrong alternative fails the assertion instead
  // of throwing.
  auto member = parsed_alt<TeamCommand, TeamMember>({"team", "member", "remove", "ops", "ann"});
  ASSERT_TRUE(member);
  ASSERT_TRUE(std::holds_alternative<TeamMemberRemove>(member->command));
  EXPECT_EQ(std::get<TeamMemberRemove>(member->command).user, "ann");

  // --owner fills owner, and the omitted --description stays absent.
  auto account = parsed_alt<ServiceAccountCommand, ServiceAccountCreate>(
      {"service-account", "create", "ci", "--owner", "ops"});
  ASSERT_TRUE(account);
  EXPECT_EQ(account->name, "ci");
  EXPECT_EQ(account->owner, "ops");
  EXPECT_FALSE(account->description);
}

// "Telegraf" is refused as a --kind value. "ALWAYS_ON" is refused for --host-availability, and the
// error lists the accepted choices. A non-numeric --max-uses is invalid. --ca-cert is required and
// may not be empty, and token create and mcp-grant revoke each need a positional.
TEST(AdminCommandLine, TokensAndTrustAnchors) {
  expect_outcomes({
      {{"enrollment-token", "create", "edge"}, K::missing_required_argument, "--kind"},
      {{"enrollment-token", "create", "edge", "--kind", "Telegraf"}, K::invalid_value},
      {{"enrollment-token", "create", "edge", "--kind", "vector", "--host-availability",
        "ALWAYS_ON"},
       K::invalid_value,
       "always_on, intermittent"},
      {{"enrollment-token", "create", "edge", "--kind", "vector", "--max-uses", "many"},
       K::invalid_value},
      {{"trust-anchor", "create", "corp"}, K::missing_required_argument, "--ca-cert"},
      {{"trust-anchor", "create", "corp", "--ca-cert", ""}, K::invalid_value},
      {{"token", "create"}, K::missing_required_argument},
      {{"mcp-grant", "revoke"}, K::missing_required_argument},
  });
  // --role repeats and collects in command-line order with duplicates kept, even when
  // --service-account sits between the repeats. --expires was not given and stays absent.
  auto token = parsed_alt<TokenCommand, TokenCreate>({"token", "create", "ci", "--role", "viewer",
                                                      "--service-account", "bot", "--role",
                                                      "editor", "--role", "viewer"});
  ASSERT_TRUE(token);
  EXPECT_EQ(token->roles, (std::vector<std::string>{"viewer", "editor", "viewer"}));
  EXPECT_EQ(token->service_account, "bot");
  EXPECT_FALSE(token->expires);

  // --label repeats and keeps its order, and --requires-approval is a bare flag. --max-uses is
  // signed, and its value is attached with the = form, as in --max-uses=-1.
  auto enrol = parsed_alt<EnrollmentTokenCommand, EnrollmentTokenCreate>(
      {"enrollment-token", "create", "edge", "--kind", "orvelle-agent", "--label", "site=a",
       "--label", "tier=1", "--host-availability", "intermittent", "--requires-approval",
       "--max-uses=-1"});
  ASSERT_TRUE(enrol);
  // The kind text maps onto the types::AgentKind enumerator, not kept as a string.
  EXPECT_EQ(enrol->kind, types::AgentKind::OrvelleAgent);
  EXPECT_EQ(enrol->labels, (std::vector<std::string>{"site=a", "tier=1"}));
  EXPECT_EQ(enrol->host_availability, "intermittent");
  EXPECT_TRUE(enrol->requires_approval);
  EXPECT_EQ(enrol->max_uses, -1);  // sent to the server as given
  // mode, owner, host_kind and expires were not given, so each stays absent.
  EXPECT_FALSE(enrol->mode || enrol->owner || enrol->host_kind || enrol->expires);
  auto revoke = parsed_alt<EnrollmentTokenCommand, EnrollmentTokenRevoke>(
      {"enrollment-token", "revoke", "e1"});
  ASSERT_TRUE(revoke);
  EXPECT_EQ(revoke->id, "e1");

  // --ca-cert is read as a std::filesystem::path and --crl-url as plain text. host_mapping was not
  // given and stays absent.
  auto anchor = parsed_alt<TrustAnchorCommand, TrustAnchorCreate>(
      {"trust-anchor", "create", "corp", "--ca-cert", "ca.pem", "--crl-url", "http://crl"});
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->ca_cert, std::filesystem::path("ca.pem"));
  EXPECT_EQ(anchor->crl_url, "http://crl");
  EXPECT_FALSE(anchor->host_mapping);
  auto grant = parsed_alt<McpGrantCommand, McpGrantRevoke>({"mcp-grant", "revoke", "g-1"});
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->grant, "g-1");
}

// Each of these lines needs one more positional. zone create needs more than the CIDR, and audit
// sink update and platform tenant update need a second positional after the id, which the later
// records show is a file. providers set needs its file. catalog import refuses an empty file
// argument as an invalid value.
TEST(AdminCommandLine, ZonesAuditAssistantAndPlatform) {
  expect_outcomes({
      {{"zone", "create", "10.0.0.0/8"}, K::missing_required_argument},
      {{"zone", "delete"}, K::missing_required_argument},
      {{"audit", "sink", "update", "s1"}, K::missing_required_argument},
      {{"assistant", "providers", "set"}, K::missing_required_argument},
      {{"platform", "tenant", "update", "acme"}, K::missing_required_argument},
      {{"platform", "catalog", "import", ""}, K::invalid_value},
  });
  // Words after the CIDR become labels in order, whether or not they contain '='.
  auto zone = parsed_alt<ZoneCommand, ZoneCreate>({"zone", "create", "10.0.0.0/8", "site=a", "dc"});
  ASSERT_TRUE(zone);
  EXPECT_EQ(zone->cidr, "10.0.0.0/8");
  EXPECT_EQ(zone->labels, (std::vector<std::string>{"site=a", "dc"}));

  // The audit event filters are all optional. Only object and since are given here, so actor and
  // action stay absent.
  auto events = parsed_alt<AuditCommand, AuditEvents>(
      {"audit", "events", "--object", "Layer/a", "--since", "2030-01-01T00:00:00Z"});
  ASSERT_TRUE(events);
  EXPECT_EQ(events->object, "Layer/a");
  EXPECT_EQ(events->since, "2030-01-01T00:00:00Z");
  EXPECT_FALSE(events->actor || events->action);
  auto sink = parsed_alt<AuditCommand, AuditSink>({"audit", "sink", "update", "s1", "sink.json"});
  ASSERT_TRUE(sink);
  // std::get throws std::bad_variant_access if the sink command is not an update, so a wrong
  // alternative also fails the test.
  const auto& update = std::get<AuditSinkUpdate>(sink->command);
  EXPECT_EQ(update.id, "s1");
  EXPECT_EQ(update.file, std::filesystem::path("sink.json"));

  // The assistant record is read with parsed_as, and two variant levels are unwrapped by hand:
  // first the providers group, then its set alternative.
  auto providers = parsed_as<AssistantCommand>({"assistant", "providers", "set", "p.json"});
  ASSERT_TRUE(providers);
  const auto& set = std::get<ProvidersSet>(std::get<AssistantProviders>(*providers).command);
  EXPECT_EQ(set.file, std::filesystem::path("p.json"));

  auto tenant = parsed_alt<PlatformCommand, PlatformTenant>(
      {"platform", "tenant", "update", "acme", "t.json"});
  ASSERT_TRUE(tenant);
  const auto& tenant_update = std::get<PlatformTenantUpdate>(tenant->command);
  EXPECT_EQ(tenant_update.tenant, "acme");
  EXPECT_EQ(tenant_update.file, std::filesystem::path("t.json"));
  auto bundle =
      parsed_alt<PlatformCommand, PlatformCatalog>({"platform", "catalog", "import", "b.tar"});
  ASSERT_TRUE(bundle);
  EXPECT_EQ(std::get<PlatformCatalogImport>(bundle->command).file, std::filesystem::path("b.tar"));
  // platform audit is a direct alternative taking --tenant. Its action filter was not given and
  // stays absent.
  auto audit =
      parsed_alt<PlatformCommand, PlatformAudit>({"platform", "audit", "--tenant", "acme"});
  ASSERT_TRUE(audit);
  EXPECT_EQ(audit->tenant, "acme");
  EXPECT_FALSE(audit->action);
}

}  // namespace
}  // namespace ov::admin
