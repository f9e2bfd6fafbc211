/*
 * Imports a Telegraf config directory or file into layers. It locks the working copy, builds the
 * import options and imports the resolved input. With --local, it imports the local config with
 * the same options and marks overlaps in the imported files. Only the imported files are written.
 */
#include "ov/commands/cmds/import/telegraf.hpp"

#include "ov/commands/cmds/import/driver.hpp"
#include "ov/commands/workcopy/working_copy.hpp"
#include "ov/telegraf/import_conf.hpp"

namespace ov::tools {

Result<int> import_telegraf(CommandContext& ctx, const ImportTelegrafArgs& args) {
  TRY_ASSIGN(const auto held, workcopy::lock_working_copy(ctx.cwd));
  TRY_ASSIGN(const auto options, import::import_options(args.owner, args.selector, args.precedence, args.prefix));
  TRY_ASSIGN(auto files, telegraf::import_conf(import::resolve_input(ctx, args.dir), options));
  // The local config is parsed only to compare it: local_overlaps updates files, and local itself
  // is never passed to write_results.
  if (args.local) {
    TRY_ASSIGN(const auto local, telegraf::import_conf(import::resolve_input(ctx, *args.local), options));
    telegraf::local_overlaps(files, local);
  }
  TRY(import::write_results(ctx, held.wc.root, files));
  return 0;
}

}  // namespace ov::tools
