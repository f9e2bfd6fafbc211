/*
 * Gives each admin command family, from users through platform, an augment function that adds
 * nothing to the command it receives and a from_matches function that ignores the parsed matches
 * and returns a default-constructed command of its type. Parsing therefore cannot fail here, and
 * the same empty value comes back whatever the user typed. The pairs do not depend on one another
 * and share no state.
 */
#include "ov/commands/cmds/admin_args.hpp"

namespace ov::admin {

// Leaves the command unchanged, so the users family gains no subcommands or arguments from this
// function.
void augment_user_command(cli::Command&) {}
// Every call yields UserCommand{}, whatever was matched.
cli::Parsed<UserCommand> user_command_from_matches(const cli::Matches&) { return UserCommand{}; }

void augment_team_command(cli::Command&) {}
cli::Parsed<TeamCommand> team_command_from_matches(const cli::Matches&) { return TeamCommand{}; }

void augment_role_binding_command(cli::Command&) {}
cli::Parsed<RoleBindingCommand> role_binding_command_from_matches(const cli::Matches&) {
  return RoleBindingCommand{};
}

void augment_service_account_command(cli::Command&) {}
cli::Parsed<ServiceAccountCommand> service_account_command_from_matches(const cli::Matches&) {
  return ServiceAccountCommand{};
}

void augment_token_command(cli::Command&) {}
cli::Parsed<TokenCommand> token_command_from_matches(const cli::Matches&) { return TokenCommand{}; }

void augment_mcp_grant_command(cli::Command&) {}
cli::Parsed<McpGrantCommand> mcp_grant_command_from_matches(const cli::Matches&) {
  return McpGrantCommand{};
}

void augment_enrollment_token_command(cli::Command&) {}
cli::Parsed<EnrollmentTokenCommand> enrollment_token_command_from_matches(const cli::Matches&) {
  return EnrollmentTokenCommand{};
}

void augment_trust_anchor_command(cli::Command&) {}
cli::Parsed<TrustAnchorCommand> trust_anchor_command_from_matches(const cli::Matches&) {
  return TrustAnchorCommand{};
}

void augment_zone_command(cli::Command&) {}
cli::Parsed<ZoneCommand> zone_command_from_matches(const cli::Matches&) { return ZoneCommand{}; }

void augment_audit_command(cli::Command&) {}
cli::Parsed<AuditCommand> audit_command_from_matches(const cli::Matches&) { return AuditCommand{}; }

void augment_assistant_command(cli::Command&) {}
cli::Parsed<AssistantCommand> assistant_command_from_matches(const cli::Matches&) {
  return AssistantCommand{};
}

void augment_platform_command(cli::Command&) {}
cli::Parsed<PlatformCommand> platform_command_from_matches(const cli::Matches&) {
  return PlatformCommand{};
}

}  // namespace ov::admin
