#include "ov/commands/cmds/connection/inventory.hpp"

#include <nlohmann/json.hpp>
#include <variant>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/output/change_summary.hpp"
#include "ov/commands/output/connection_printers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/core/ascii.hpp"
#include "ov/core/json_read.hpp"

namespace ov::connection {

namespace {

Result<int> run_subcommand(CommandContext& ctx, const InventoryPush& args) {
  // The file is sent as read, unparsed: only the server judges its CSV or JSON.
  TRY_ASSIGN(auto content, file::read_text_file(ctx.cwd / args.file));
  auto request =
      api::new_request(api::Method::POST, inventory_push_path(args.connection, args.dry_run));
  request.body = std::move(content);
  api::request_add_header(request, "content-type", inventory_content_type(args.file));
  TRY_ASSIGN(const auto response, api::send_checked(*ctx.transport, std::move(request)));
  TRY_ASSIGN(const auto answer, json::value_from_bytes(response.body));
  if (args.dry_run) {
    const bool held = output::non_empty_array(output::member(answer, "exceeded"));
    TRY(output::print_held_notice(ctx, answer, held));
    return held ? 3 : 0;
  }
  TRY(output::print_approval_run(ctx, answer));
  const auto* state = output::text_member(answer, "state");
  return state != nullptr && *state == "held" ? 3 : 0;
}

Result<int> run_subcommand(CommandContext& ctx, const InventoryRecords& args) {
  TRY_ASSIGN(const auto answer,
             api::get(*ctx.transport, inventory_records_path(args.connection, args.missing)));
  TRY(output::print_inventory_records(ctx, answer));
  return 0;
}

}  // namespace

std::string_view inventory_content_type(const std::filesystem::path& file) {
  // extension() gives "" for ".csv" and "..", whose only dot leads the name.
  const std::string extension = file.extension().native();
  return ascii::iequals(extension, ".csv") ? "text/csv" : "application/json";
}

std::string inventory_push_path(std::string_view connection, bool dry_run) {
  return connection_path(connection) + (dry_run ? "/push?dry_run=true" : "/push");
}

std::string inventory_records_path(std::string_view connection, bool missing) {
  return connection_path(connection) + (missing ? "/records?missing=true" : "/records");
}

Result<int> run_inventory_command(CommandContext& ctx, const InventoryCommand& command) {
  return std::visit([&](const auto& args) { return run_subcommand(ctx, args); }, command);
}

}  // namespace ov::connection
