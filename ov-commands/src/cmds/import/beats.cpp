/*
 * Imports Filebeat or Winlogbeat configs (chosen by kind) into one layer. It first locks the
 * working copy and builds the import options. It then runs the Elastic importer on the resolved
 * input and writes the resulting layer through the import driver.
 */
#include "ov/commands/cmds/import/beats.hpp"

#include "ov/commands/cmds/import/driver.hpp"
#include "ov/commands/workcopy/working_copy.hpp"
#include "ov/elastic/import_beats.hpp"

namespace ov::tools {

Result<int> import_beats(CommandContext& ctx, elastic::BeatKind kind, const ImportVectorArgs& args) {
  TRY_ASSIGN(const auto held, workcopy::lock_working_copy(ctx.cwd));
  TRY_ASSIGN(const auto options, import::import_options(args.owner, args.selector, args.precedence, args.prefix));
  auto layer = elastic::import_beats(kind, import::resolve_input(ctx, args.path), options);
  // On failure, with_warnings_shown prints any warnings gathered in the error to stderr as
  // "warning: …" lines before the error is returned.
  if (!layer) return fail(import::with_warnings_shown(ctx, std::move(layer.error())));
  // std::span(&*layer, 1) hands the single layer to write_results as a one-element span.
  TRY(import::write_results(ctx, held.wc.root, std::span(&*layer, 1)));
  return 0;
}

}  // namespace ov::tools
