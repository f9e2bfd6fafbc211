/*
 * Runs the vector import. It locks the working copy at the current directory and builds import
 * options from the owner, selector, precedence and prefix arguments. It then converts the resolved
 * input and writes the resulting files under the copy's root.
 */
#include "ov/commands/cmds/import/vector.hpp"

#include "ov/commands/cmds/import/driver.hpp"
#include "ov/commands/workcopy/working_copy.hpp"
#include "ov/vector/importer.hpp"

namespace ov::tools {

Result<int> import_vector(CommandContext& ctx, const ImportVectorArgs& args) {
  TRY_ASSIGN(const auto held, workcopy::lock_working_copy(ctx.cwd));
  TRY_ASSIGN(const import::ImportOptions options,
             import::import_options(args.owner, args.selector, args.precedence, args.prefix));
  TRY_ASSIGN(const auto files, vector::import_vector(import::resolve_input(ctx, args.path), options));
  TRY(import::write_results(ctx, held.wc.root, files));
  return 0;
}

}  // namespace ov::tools
