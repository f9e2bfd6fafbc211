/*
 * Imports a Logstash pipeline config into layers. It locks the working copy and builds the shared
 * import options. It passes the resolved input path and the --escapes choice to the Logstash
 * importer, then writes the returned files through write_results.
 */
#include "ov/commands/cmds/import/logstash.hpp"

#include "ov/commands/cmds/import/driver.hpp"
#include "ov/commands/workcopy/working_copy.hpp"
#include "ov/lscl/importer.hpp"

namespace ov::tools {

Result<int> import_logstash(CommandContext& ctx, const ImportLogstashArgs& args) {
  TRY_ASSIGN(const auto held, workcopy::lock_working_copy(ctx.cwd));
  TRY_ASSIGN(const import::ImportOptions options,
             import::import_options(args.owner, args.selector, args.precedence, args.prefix));
  // A directory is read as one pipeline, and escapes tells the importer whether the config uses
  // config.support_escapes.
  TRY_ASSIGN(const auto files, logstash::import_pipeline(import::resolve_input(ctx, args.path),
                                                         options, args.escapes));
  TRY(import::write_results(ctx, held.wc.root, files));
  return 0;
}

}  // namespace ov::tools
