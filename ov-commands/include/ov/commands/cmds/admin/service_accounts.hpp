#pragma once
// `service-account`: the tenant's service accounts listed, created and deleted.

#include "ov/commands/cmds/admin/access_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::admin {

// Runs one `service-account` subcommand; 0 on success.
Result<int> run_service_account_command(CommandContext& ctx,
                                        const ServiceAccountCommand& command);

}  // namespace ov::admin
