#pragma once
// `user`: the tenant's members listed, a local user added, a member disabled or enabled.

#include <string_view>

#include "ov/commands/cmds/admin/access_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::admin {

// Runs one `user` subcommand; 0 on success.
Result<int> run_user_command(CommandContext& ctx, const UserCommand& command);

// `user disable` (disabled true) and `user enable`: the member looked up, then one PATCH.
Result<void> set_user_enabled(CommandContext& ctx, std::string_view user, bool disabled);

}  // namespace ov::admin
