#pragma once
// `import telegraf`: a Telegraf configuration file or directory as layers of the working copy,
// with --local the side-by-side check against the directory that stays on the hosts.

#include "ov/commands/cmds/import/args.hpp"
#include "ov/commands/context.hpp"

namespace ov::tools {

// Runs `import telegraf`; 0 once the layers are written and reported.
Result<int> import_telegraf(CommandContext& ctx, const ImportTelegrafArgs& args);

}  // namespace ov::tools
