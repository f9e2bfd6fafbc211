#pragma once
// `import logstash`: a Logstash pipeline file or directory as layer files.

#include "ov/commands/cmds/import/args.hpp"
#include "ov/commands/context.hpp"

namespace ov::tools {

// Imports the pipeline into the working copy and prints what was written.
Result<int> import_logstash(CommandContext& ctx, const ImportLogstashArgs& args);

}  // namespace ov::tools
