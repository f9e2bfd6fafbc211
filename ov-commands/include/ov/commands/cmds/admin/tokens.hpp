#pragma once
// `token`: the tenant's API tokens listed, created (the secret shown once) and revoked.

#include <nlohmann/json_fwd.hpp>

#include "ov/commands/cmds/admin/credentials_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::admin {

// The body of `token create`; "roles" only when at least one --role is given.
nlohmann::json token_create_body(const TokenCreate& create,
                                 const std::optional<std::string>& service_account_id);

// Runs one `token` subcommand; 0 on success.
Result<int> run_token_command(CommandContext& ctx, const TokenCommand& command);

}  // namespace ov::admin
