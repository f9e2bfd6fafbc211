#pragma once
// `mib`: the objects of SNMP MIB files with their numeric OIDs, as a table or JSON, or the
// Telegraf inputs.snmp settings for chosen objects.

#include <filesystem>
#include <span>

#include "ov/commands/cmds/tools/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"
#include "ov/mib/model.hpp"

namespace ov::tools {

// The files as MIB sources, in order: each read whole from the current directory, invalid UTF-8
// replaced, labelled as written. Fails with "{path}: {system error}" on the first unreadable one.
Result<std::vector<mib::MibSource>> read_mib_sources(const std::filesystem::path& cwd,
                                                     std::span<const std::filesystem::path> files);

// Runs `mib`; 0 on success, also when some definitions do not resolve (they are warned about).
Result<int> run_mib(CommandContext& ctx, const MibArgs& args);

}  // namespace ov::tools
