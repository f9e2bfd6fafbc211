/*
 * Each administration command family gets an empty record and two functions. The augment function
 * adds the family's arguments to a cli::Command in place. The from_matches function reads a
 * cli::Matches and returns a cli::Parsed of that family's record. The families are user, team,
 * role binding, service account, token, MCP grant, enrollment token, trust anchor, zone, audit,
 * assistant and platform, all in the ov::admin namespace.
 */
#pragma once
// The arguments of the administration commands.
// Placeholder: defines no arguments yet.

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::admin {

// The record has no fields, so a successful parse of `user` tells the caller only that this
// command was chosen.
struct UserCommand {};
void augment_user_command(cli::Command& cmd);
cli::Parsed<UserCommand> user_command_from_matches(const cli::Matches& matches);

struct TeamCommand {};
void augment_team_command(cli::Command& cmd);
cli::Parsed<TeamCommand> team_command_from_matches(const cli::Matches& matches);

struct RoleBindingCommand {};
void augment_role_binding_command(cli::Command& cmd);
cli::Parsed<RoleBindingCommand> role_binding_command_from_matches(const cli::Matches& matches);

struct ServiceAccountCommand {};
void augment_service_account_command(cli::Command& cmd);
cli::Parsed<ServiceAccountCommand> service_account_command_from_matches(
    const cli::Matches& matches);

struct TokenCommand {};
void augment_token_command(cli::Command& cmd);
cli::Parsed<TokenCommand> token_command_from_matches(const cli::Matches& matches);

struct McpGrantCommand {};
void augment_mcp_grant_command(cli::Command& cmd);
cli::Parsed<McpGrantCommand> mcp_grant_command_from_matches(const cli::Matches& matches);

// Enrollment tokens get their own family here, with the same augment and from_matches pair as the
// others.
struct EnrollmentTokenCommand {};
void augment_enrollment_token_command(cli::Command& cmd);
cli::Parsed<EnrollmentTokenCommand> enrollment_token_command_from_matches(
    const cli::Matches& matches);

struct TrustAnchorCommand {};
void augment_trust_anchor_command(cli::Command& cmd);
cli::Parsed<TrustAnchorCommand> trust_anchor_command_from_matches(const cli::Matches& matches);

struct ZoneCommand {};
void augment_zone_command(cli::Command& cmd);
cli::Parsed<ZoneCommand> zone_command_from_matches(const cli::Matches& matches);

struct AuditCommand {};
void augment_audit_command(cli::Command& cmd);
cli::Parsed<AuditCommand> audit_command_from_matches(const cli::Matches& matches);

struct AssistantCommand {};
void augment_assistant_command(cli::Command& cmd);
cli::Parsed<AssistantCommand> assistant_command_from_matches(const cli::Matches& matches);

// Like every augment function here, this one takes the command by non-const reference and returns
// nothing, so its only effect is on that command.
struct PlatformCommand {};
void augment_platform_command(cli::Command& cmd);
cli::Parsed<PlatformCommand> platform_command_from_matches(const cli::Matches& matches);

}  // namespace ov::admin
