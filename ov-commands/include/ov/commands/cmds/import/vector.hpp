#pragma once
// `import vector`: a Vector configuration file or directory as layer files.

#include "ov/commands/cmds/import/args.hpp"
#include "ov/commands/context.hpp"

namespace ov::tools {

// Imports the configuration into the working copy and prints what was written.
Result<int> import_vector(CommandContext& ctx, const ImportVectorArgs& args);

}  // namespace ov::tools
