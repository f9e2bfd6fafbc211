#pragma once
// `import alloy`: an Alloy configuration file or directory as one layer file.

#include "ov/commands/cmds/import/args.hpp"
#include "ov/commands/context.hpp"

namespace ov::tools {

// Imports the configuration into the working copy and prints what was written.
Result<int> import_alloy(CommandContext& ctx, const ImportVectorArgs& args);

}  // namespace ov::tools
