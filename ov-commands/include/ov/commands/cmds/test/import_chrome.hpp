#pragma once
// `test import-chrome`: a Chrome Recorder export converted into a Test file (and, with an
// interval, a Monitor file) written into the working copy, with what did not carry over.

#include <string>
#include <vector>

#include "ov/commands/cmds/test/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"
#include "ov/runner/import.hpp"

namespace ov::test {

// The warnings shown after an import: the owner placeholder (when no owner was given), the
// conversion's own, then one per typed literal value.
std::vector<std::string> import_warnings(const runner_import::RecordingImport& import,
                                         bool owner_given);

// Runs `test import-chrome`; 0 once both files are written.
Result<int> import_chrome(CommandContext& ctx, const cli::TestImportChrome& args);

}  // namespace ov::test
