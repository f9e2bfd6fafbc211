#include "ov/commands/execute.hpp"

#include "ov/commands/api_error.hpp"
#include "ov/commands/cmds/dispatch.hpp"
#include "ov/commands/output/diagnostic_lines.hpp"
#include "ov/commands/output/stream.hpp"

namespace ov::lib {

void print_error(CommandContext& ctx, const Error& error) {
  if (const api::ApiError* api_error = api::as_api_error(error)) {
    // In JSON mode the body goes to standard output and the readable lines to standard error.
    if (ctx.json) (void)output::print_json(ctx, api_error->body);
    output::write_err_line(ctx, "error: " + api::error_message(*api_error));
    for (const auto& diagnostic : api_error->diagnostics) {
      output::write_err_line(ctx, "  " + output::format_diagnostic(diagnostic));
    }
    return;
  }
  output::write_err_line(ctx, "error: " + error.full_text());
}

int execute(CommandContext& ctx, cli::Cli cli) {
  if (cli.global.output == cli::OutputFormat::json) ctx.json = true;
  if (cli.global.no_wait) ctx.no_wait = true;
  auto result = cmds::dispatch(ctx, std::move(cli.command), cli.path);
  if (result) return *result;
  const int code = exit_code(result.error());
  print_error(ctx, result.error());
  return code;
}

}  // namespace ov::lib
