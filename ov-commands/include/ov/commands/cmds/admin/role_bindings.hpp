#pragma once
// `role-binding`: roles granted to a user or a team within the tenant, an owner or a selector,
// listed, created, reviewed and deleted.

#include <nlohmann/json_fwd.hpp>

#include "ov/commands/cmds/admin/access_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::admin {

// The scope of a new binding from --tenant, --owner or --selector; a usage error unless exactly
// one is given or when the selector does not parse.
Result<nlohmann::json> role_binding_scope(const RoleBindingCreate& create);

// The body of a review: "review_due" always (null without --next); "expires_at" null with
// --no-expiry, the text with --expires, absent otherwise.
nlohmann::json role_binding_review_body(const RoleBindingReview& review);

// Runs one `role-binding` subcommand; 0 on success.
Result<int> run_role_binding_command(CommandContext& ctx, const RoleBindingCommand& command);

}  // namespace ov::admin
