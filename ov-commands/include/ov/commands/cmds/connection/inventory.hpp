#pragma once
// `inventory`: a CSV or JSON file pushed byte for byte as an inventory connection's records, and
// the records it holds.

#include <filesystem>
#include <string>
#include <string_view>

#include "ov/commands/cmds/connection/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::connection {

// "text/csv" when the file name's extension is "csv" in any letter case, else
// "application/json". A name whose only "." leads it has no extension.
std::string_view inventory_content_type(const std::filesystem::path& file);

// "{connection path}/push", with "?dry_run=true" for a dry run.
Result<std::string> inventory_push_path(std::string_view connection, bool dry_run);

// "{connection path}/records", with "?missing=true" for hosts that never reported.
Result<std::string> inventory_records_path(std::string_view connection, bool missing);

// Runs one `inventory` subcommand; 0, or 3 for a push that is (or would be) held.
Result<int> run_inventory_command(CommandContext& ctx, const InventoryCommand& command);

}  // namespace ov::connection
