/*
 * Runs a connection's inventory subcommands: pushing a file to the connection's push path and
 * listing its records. The path helpers add the query flags, and the push itself, with its content
 * type, is left to the shared cmds push helpers.
 */
#include "ov/commands/cmds/connection/inventory.hpp"

#include <nlohmann/json.hpp>
#include <variant>

#include "ov/commands/api.hpp"
#include "ov/commands/file_push.hpp"
#include "ov/commands/output/connection_printers.hpp"

namespace ov::connection {

namespace {

Result<int> run_subcommand(CommandContext& ctx, const InventoryPush& args) {
  TRY_ASSIGN(const auto path, inventory_push_path(args.connection, args.dry_run));
  // The dry-run flag goes both into the path and to push_file.
  return cmds::push_file(ctx, path, ctx.cwd / args.file, args.dry_run);
}

Result<int> run_subcommand(CommandContext& ctx, const InventoryRecords& args) {
  TRY_ASSIGN(const auto path, inventory_records_path(args.connection, args.missing));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
  TRY(output::print_inventory_records(ctx, answer));
  return 0;
}

}  // namespace

std::string_view inventory_content_type(const std::filesystem::path& file) {
  return cmds::push_content_type(file);
}

Result<std::string> inventory_push_path(std::string_view connection, bool dry_run) {
  TRY_ASSIGN(const auto path, connection_path(connection));
  // Example: dry_run true gives "<path>/push?dry_run=true", false gives "<path>/push".
  return path + (dry_run ? "/push?dry_run=true" : "/push");
}

Result<std::string> inventory_records_path(std::string_view connection, bool missing) {
  TRY_ASSIGN(const auto path, connection_path(connection));
  // missing true adds "?missing=true"; false asks for the plain records path.
  return path + (missing ? "/records?missing=true" : "/records");
}

Result<int> run_inventory_command(CommandContext& ctx, const InventoryCommand& command) {
  return std::visit([&](const auto& args) { return run_subcommand(ctx, args); }, command);
}

}  // namespace ov::connection
