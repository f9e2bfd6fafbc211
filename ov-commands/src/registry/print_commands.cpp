// The output of `commands`: the registry as a table or as its JSON document. --output does not
// choose between the two; --json does.

#include <nlohmann/json.hpp>

#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/commands/registry/registry.hpp"

namespace ov::registry {

Result<void> print_commands(CommandContext& ctx, const cli::CommandsArgs& args) {
  if (args.json) return output::print_json(ctx, registry_json(args.assistant));
  const std::vector<RegistryEntry> entries = args.assistant ? assistant_entries() : all_entries();
  const std::vector<output::Row> rows = command_rows(entries);
  return output::write_out(ctx, output::render_table({"COMMAND", "EFFECT", "PURPOSE"}, rows));
}

}  // namespace ov::registry
