/*
 * Imports an Alloy config into one layer. It locks the working copy found from the current
 * directory and builds the shared import options from the arguments. It then runs the Alloy
 * importer on the input path, resolved against the current directory. Finally it passes the one
 * resulting file to write_results, which checks every path before writing.
 */
#include "ov/commands/cmds/import/alloy.hpp"

#include "ov/alloy/importer.hpp"
#include "ov/commands/cmds/import/driver.hpp"
#include "ov/commands/workcopy/working_copy.hpp"

namespace ov::tools {

Result<int> import_alloy(CommandContext& ctx, const ImportVectorArgs& args) {
  TRY_ASSIGN(const auto held, workcopy::lock_working_copy(ctx.cwd));
  TRY_ASSIGN(const import::ImportOptions options,
             import::import_options(args.owner, args.selector, args.precedence, args.prefix));
  TRY_ASSIGN(const import::ImportedFile file,
             alloy::import_alloy(import::resolve_input(ctx, args.path), options));
  // {&file, 1} is a one-element span over the single imported file.
  TRY(import::write_results(ctx, held.wc.root, {&file, 1}));
  return 0;
}

}  // namespace ov::tools
