/*
 * Imports a Hiera 5 hierarchy into Telegraf layers. It locks the working copy and turns the
 * arguments into HieraOptions, rejecting any --fact without '='. It runs the Hiera importer on the
 * resolved directory and writes all resulting files through write_results.
 */
#include "ov/commands/cmds/import/hiera.hpp"

#include <fmt/format.h>

#include "ov/commands/cmds/import/driver.hpp"
#include "ov/commands/workcopy/working_copy.hpp"
#include "ov/core/utf8.hpp"

namespace ov::tools {

Result<hiera::HieraOptions> hiera_options(const ImportHieraArgs& args) {
  hiera::HieraOptions options;
  options.owner = args.owner;
  options.prefix = args.prefix;
  for (const std::string& fact : args.facts) {
    const std::size_t eq = fact.find('=');
    // A fact with no '=' stops the import before anything is read. For example, `--fact
    // ::datacenter` fails with "expected VAR=LABEL".
    if (eq == std::string::npos) return fail_usage(fmt::format("--fact {}: expected VAR=LABEL", fact));
    const std::string_view text = fact;
    // Both sides are trimmed, and the split is at the first '='. For example, " ::datacenter = dc
    // " maps "::datacenter" to "dc". A variable given twice keeps the last label.
    options.facts[std::string(utf8::trim(text.substr(0, eq)))] = std::string(utf8::trim(text.substr(eq + 1)));
  }
  return options;
}

Result<int> import_hiera(CommandContext& ctx, const ImportHieraArgs& args) {
  TRY_ASSIGN(const auto held, workcopy::lock_working_copy(ctx.cwd));
  TRY_ASSIGN(const auto options, hiera_options(args));
  TRY_ASSIGN(auto result, hiera::import_hiera(import::resolve_input(ctx, args.dir), options));
  // Warnings about the hierarchy as a whole are attached to the first file, because the report
  // prints warnings only per file. With no files, there is nothing to attach them to.
  if (!result.files.empty())
    for (std::string& warning : result.warnings) result.files.front().warnings.push_back(std::move(warning));
  TRY(import::write_results(ctx, held.wc.root, result.files));
  return 0;
}

}  // namespace ov::tools
