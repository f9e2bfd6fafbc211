/*
 * Lists environments and shows one by name through the server's environment endpoints. The list is
 * read with api::list_all, while show reads the one path from environment_path and prints its text
 * form through a callable given to print_text.
 */
#include "ov/commands/cmds/environment/environments.hpp"

#include <nlohmann/json.hpp>
#include <variant>

#include "ov/commands/api.hpp"
#include "ov/commands/output/connection_printers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/paging.hpp"

namespace ov::environment {

namespace {

constexpr std::string_view kEnvironments = "/api/v1/environments";

Result<int> run_subcommand(CommandContext& ctx, const EnvironmentList&) {
  TRY_ASSIGN(const auto answer, api::list_all(*ctx.transport, kEnvironments));
  TRY(output::print_environment_list(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const EnvironmentShow& args) {
  TRY_ASSIGN(const auto path, environment_path(args.name, "<NAME>"));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
  // print_text gets the answer and a callable that renders the text form; the callable runs only
  // if print_text calls it.
  TRY(output::print_text(ctx, answer, [&] { return output::print_environment_show(answer); }));
  return 0;
}

}  // namespace

Result<std::string> environment_path(std::string_view name, std::string_view argument) {
  // The caller chooses the argument name passed with the name to api::path_segment; show passes
  // "<NAME>".
  TRY_ASSIGN(const auto segment, api::path_segment(name, argument));
  return std::string(kEnvironments) + "/" + segment;
}

Result<int> run_environment_command(CommandContext& ctx, const EnvironmentCommand& command) {
  return std::visit([&](const auto& args) { return run_subcommand(ctx, args); }, command);
}

}  // namespace ov::environment
