// The command lines of `token`, `enrollment-token`, `trust-anchor` and `mcp-grant`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cli/value_lists.hpp"
#include "ov/commands/cmds/admin/credentials_args.hpp"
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

// A subcommand whose only argument is a required positional with the id `id`. The read_text_arg
// readers in the *_from_matches tables below take their value from that id.
Command id_only(const char* name, const char* about) {
  return std::move(Command(name).arg(positional("id", "ID").name().required()).about(about));
}

// The argument ids here ("name", "service_account", "roles", "expires") are the keys
// read_token_create reads back, so renaming one here means renaming it there too.
Command token_create_command() {
  Command cmd("create");
  cmd.arg(positional("name", "NAME").name().required());
  cmd.arg(option("service_account", "service-account", "SERVICE_ACCOUNT")
              .name()
              .help("Owner service account (default: yourself)"));
  // With append, a repeated --role gathers every value into one list, read back with r.texts.
  cmd.arg(option("roles", "role", "ROLES").name().append());
  cmd.arg(option("expires", "expires", "EXPIRES").help("Expiry (RFC 3339)"));
  cmd.about("Create a token; prints it once");
  return cmd;
}

Command enrollment_token_create_command() {
  Command cmd("create");
  cmd.arg(positional("name", "NAME").name().required());
  // Kind is limited to the agent kind names, and r.choice<types::AgentKind> turns it back into the
  // enum.
  cmd.arg(option("kind", "kind", "KIND").value_enum(cli::agent_kind_values()).required());
  cmd.arg(option("labels", "label", "LABELS").append().help("KEY=VALUE enrollment labels"));
  cmd.arg(option("host_kind", "host-kind", "HOST_KIND").name());
  cmd.arg(option("host_availability", "host-availability", "HOST_AVAILABILITY")
              .possible_values(cli::availability_values())
              .help("Availability of hosts created by this token (always_on, intermittent)"));
  cmd.arg(option("owner", "owner", "OWNER").name().help("Owner team of the hosts it enrolls"));
  cmd.arg(option("mode", "mode", "MODE")
              .name()
              .help("enroll, class (Telegraf) or connector (Vector: enrolls a Kubernetes "
                    "connector)"));
  cmd.arg(cli::flag("requires_approval", "requires-approval"));
  // Parsed as a 64-bit integer, which matches r.optional_integer<std::int64_t>.
  cmd.arg(option("max_uses", "max-uses", "MAX_USES").integer(cli::IntWidth::i64));
  cmd.arg(option("expires", "expires", "EXPIRES"));
  cmd.about("Create an enrollment token; prints it and install snippets once");
  return cmd;
}

Command trust_anchor_create_command() {
  Command cmd("create");
  cmd.arg(positional("name", "NAME").name().required());
  // Marked as a path, so it is read back with r.path rather than as text.
  cmd.arg(option("ca_cert", "ca-cert", "CA_CERT").path().required().help("CA certificate(s), PEM"));
  cmd.arg(option("crl_url", "crl-url", "CRL_URL").name());
  cmd.arg(option("host_mapping", "host-mapping", "HOST_MAPPING"));
  cmd.about("Add a trust anchor");
  return cmd;
}

// The braced list fills TokenCreate in member order, so its order must follow the struct's
// declaration.
Parsed<TokenCommand> read_token_create(const Matches& m) {
  RecordReader r(m);
  TokenCreate create{r.text("name"), r.optional_text("service_account"), r.texts("roles"),
                     r.optional_text("expires")};
  return r.finish(TokenCommand{std::move(create)});
}

Parsed<EnrollmentTokenCommand> read_enrollment_token_create(const Matches& m) {
  RecordReader r(m);
  // These ten reads follow the member order of EnrollmentTokenCreate. A swap between two optional
  // texts would still compile and silently mix up fields.
  EnrollmentTokenCreate create{r.text("name"),
                               r.choice<types::AgentKind>("kind"),
                               r.texts("labels"),
                               r.optional_text("host_kind"),
                               r.optional_text("host_availability"),
                               r.optional_text("owner"),
                               r.optional_text("mode"),
                               r.flag("requires_approval"),
                               r.optional_integer<std::int64_t>("max_uses"),
                               r.optional_text("expires")};
  return r.finish(EnrollmentTokenCommand{std::move(create)});
}

Parsed<TrustAnchorCommand> read_trust_anchor_create(const Matches& m) {
  RecordReader r(m);
  TrustAnchorCreate create{r.text("name"), r.path("ca_cert"), r.optional_text("crl_url"),
                           r.optional_text("host_mapping")};
  return r.finish(TrustAnchorCommand{std::move(create)});
}

}  // namespace

// The subcommand names registered here must match the keys in token_command_from_matches, or a
// parsed subcommand finds no reader.
void augment_token_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(Command("list").about("API tokens"));
  cmd.subcommand(token_create_command());
  cmd.subcommand(id_only("revoke", "Revoke a token"));
}

Parsed<TokenCommand> token_command_from_matches(const Matches& matches) {
  // Picks the reader by subcommand name. "list" carries no fields, and "revoke" copies the `id`
  // positional into TokenRevoke.
  return cli::read_subcommand<TokenCommand>(
      matches, {
                   {"list", read_empty<TokenCommand, TokenList>},
                   {"create", read_token_create},
                   {"revoke", read_text_arg<TokenCommand, TokenRevoke, "id">},
               });
}

// Adds list, create and revoke, the same shape as token, with a richer create.
void augment_enrollment_token_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(Command("list").about("Enrollment tokens"));
  cmd.subcommand(enrollment_token_create_command());
  cmd.subcommand(id_only("revoke", "Revoke an enrollment token"));
}

Parsed<EnrollmentTokenCommand> enrollment_token_command_from_matches(const Matches& matches) {
  return cli::read_subcommand<EnrollmentTokenCommand>(
      matches, {
                   {"list", read_empty<EnrollmentTokenCommand, EnrollmentTokenList>},
                   {"create", read_enrollment_token_create},
                   {"revoke", read_text_arg<EnrollmentTokenCommand, EnrollmentTokenRevoke, "id">},
               });
}

// Adds list, create and delete, with delete taking the anchor id through id_only.
void augment_trust_anchor_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(Command("list").about("Trust anchors"));
  cmd.subcommand(trust_anchor_create_command());
  cmd.subcommand(id_only("delete", "Delete a trust anchor"));
}

// "delete" reads the `id` positional that id_only registered.
Parsed<TrustAnchorCommand> trust_anchor_command_from_matches(const Matches& matches) {
  return cli::read_subcommand<TrustAnchorCommand>(
      matches, {
                   {"list", read_empty<TrustAnchorCommand, TrustAnchorList>},
                   {"create", read_trust_anchor_create},
                   {"delete", read_text_arg<TrustAnchorCommand, TrustAnchorDelete, "id">},
               });
}

// Unlike the others, revoke takes a positional named `grant`, not `id`.
void augment_mcp_grant_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(
      Command("list").about("MCP clients connected as a user: your own; an admin's: every user's"));
  cmd.subcommand(std::move(Command("revoke")
                               .arg(positional("grant", "GRANT").name().required())
                               .about("Revoke an MCP client's grant: its tokens stop working")));
}

Parsed<McpGrantCommand> mcp_grant_command_from_matches(const Matches& matches) {
  // The "revoke" reader is keyed to `grant`, matching the positional in augment_mcp_grant_command.
  return cli::read_subcommand<McpGrantCommand>(
      matches, {
                   {"list", read_empty<McpGrantCommand, McpGrantList>},
                   {"revoke", read_text_arg<McpGrantCommand, McpGrantRevoke, "grant">},
               });
}

}  // namespace ov::admin
