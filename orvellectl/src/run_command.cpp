// Hands a parsed command to what runs it. `commands` is answered from the registry; the other
// commands' handlers come with their families.

#include "ov/app/run.hpp"
#include "ov/commands/registry/registry.hpp"

namespace ov::app {

int run_command(Console console, cli::Cli cli) {
  CommandContext ctx;
  ctx.out = std::move(console.out);
  ctx.err = std::move(console.err);
  ctx.in = std::move(console.in);
  ctx.interrupt = std::move(console.interrupt);
  ctx.stdin_is_terminal = console.stdin_is_terminal;
  ctx.stdout_is_terminal = console.stdout_is_terminal;
  ctx.json = cli.global.output == cli::OutputFormat::json;
  ctx.no_wait = cli.global.no_wait;
  ctx.cwd = console.cwd;

  Result<void> result;
  if (const auto* args = std::get_if<cli::CommandsArgs>(&cli.command)) {
    result = registry::print_commands(ctx, *args);
  } else {
    result = fail_plain(cli.path + " is not available yet");
  }
  if (result) return 0;
  (void)ctx.err->write("error: " + result.error().full_text() + "\n");
  return exit_code(result.error());
}

}  // namespace ov::app
