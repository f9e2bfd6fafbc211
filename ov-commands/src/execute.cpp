/*
 * Runs a parsed command line and turns its outcome into an exit code, printing a failure at most
 * once. print_error writes an API error with its body and diagnostics. told_now lets a command
 * print its error early and marks it, so execute skips printing it again.
 */
#include "ov/commands/execute.hpp"

#include "ov/commands/api_error.hpp"
#include "ov/commands/cmds/dispatch.hpp"
#include "ov/commands/output/diagnostic_lines.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/terminal.hpp"

namespace ov::lib {

std::string error_line(std::string_view text, LineFeeds line_feeds) {
  return "error: " + output::shown_text(text, output::Stream::err, line_feeds);
}

void print_error(CommandContext& ctx, const Error& error) {
  if (const api::ApiError* api_error = api::as_api_error(error)) {
    // In JSON mode the body goes to standard output and the readable lines to standard error.
    if (ctx.json) (void)output::print_json(ctx, api_error->body);
    output::write_err_line(ctx, error_line(api::error_message(*api_error), LineFeeds::escape));
    for (const auto& diagnostic : api_error->diagnostics) {
      output::write_err_line(ctx,
                             "  " + output::format_diagnostic(diagnostic, output::Stream::err));
    }
    return;
  }
  output::write_err_line(ctx, error_line(error.full_text(), LineFeeds::escape));
}

namespace {

// Marks an error that its command has printed itself.
struct Told final : ErrorPayload {};

}  // namespace

Error told_now(CommandContext& ctx, Error error) {
  print_error(ctx, error);
  return std::move(error).with_payload(std::make_shared<Told>());
}

bool is_told(const Error& error) { return error.payload<Told>() != nullptr; }

int execute(CommandContext& ctx, cli::Cli cli) {
  // Global flags only switch settings on; a context flag already set is never cleared here.
  if (cli.global.output == cli::OutputFormat::json) ctx.json = true;
  if (cli.global.no_wait) ctx.no_wait = true;
  auto result = cmds::dispatch(ctx, std::move(cli.command));
  if (result) return *result;
  const int code = exit_code(result.error());
  if (!is_told(result.error())) print_error(ctx, result.error());
  return code;
}

}  // namespace ov::lib
