#pragma once
// Printers of the administration results: list tables with fixed columns, three key-value
// blocks and the one-time display of a new token.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::output {

// List tables of the answer's "items".
Result<void> print_role_bindings(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_trust_anchors(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_service_accounts(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_enrollment_tokens(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_team_list(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_user_list(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_zone_list(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_audit_sinks(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_audit_events(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_token_list(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_platform_tenants(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_assistant_providers(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_mcp_grants(CommandContext& ctx, const nlohmann::json& answer);

// `team show`: the team block, an empty line and its members.
Result<void> print_team_show(CommandContext& ctx, const nlohmann::json& answer);

// `tenant show`: tenant, state and one "usage / limit" line per name.
Result<void> print_tenant_show(CommandContext& ctx, const nlohmann::json& answer);

// `platform tenant show`: one line per member of the answer.
Result<void> print_platform_result(CommandContext& ctx, const nlohmann::json& answer);

// A new secret token, shown once. JSON mode: the answer. Table mode: the answer's "token" text
// alone on standard output, then, only when that write worked, the notice on standard error.
Result<void> print_new_token(CommandContext& ctx, const nlohmann::json& answer,
                             std::string_view notice);

}  // namespace ov::output
