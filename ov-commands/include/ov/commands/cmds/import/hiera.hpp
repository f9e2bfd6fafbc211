#pragma once
// `import hiera`: the telegraf::* data of a Hiera 5 hierarchy as Telegraf layers.

#include "ov/commands/cmds/import/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/telegraf/hiera.hpp"

namespace ov::tools {

// The run's options: each --fact "VAR=LABEL" split at its first "=", both sides trimmed, a later
// variable replacing an earlier one; a text without "=" is the usage error "--fact {text}:
// expected VAR=LABEL".
Result<hiera::HieraOptions> hiera_options(const ImportHieraArgs& args);

// Runs `import hiera`; the general warnings go under the first layer.
Result<int> import_hiera(CommandContext& ctx, const ImportHieraArgs& args);

}  // namespace ov::tools
