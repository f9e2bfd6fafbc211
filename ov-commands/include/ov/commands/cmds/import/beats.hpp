#pragma once
// `import filebeat` and `import winlogbeat`: a host's Beats configuration as one Elastic Agent
// layer with its route and secret files.

#include "ov/commands/cmds/import/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/elastic/reading.hpp"

namespace ov::tools {

// Runs `import filebeat` or `import winlogbeat`.
Result<int> import_beats(CommandContext& ctx, elastic::BeatKind kind, const ImportVectorArgs& args);

}  // namespace ov::tools
