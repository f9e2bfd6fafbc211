// The top-level task of every invocation.

#include "ov/app/run.hpp"

#include <string>
#include <vector>

#include "ov/app/session.hpp"
#include "ov/app/settings.hpp"
#include "ov/commands/cli/parser.hpp"
#include "ov/commands/execute.hpp"
#include "ov/commands/output/terminal.hpp"

#ifndef OV_COMMIT_ID
#define OV_COMMIT_ID "000000000000"
#endif

namespace ov::app {
namespace {

// The ending of login and context: 0, or the error on standard error and its exit code.
int finish(const Result<void>& result, Console& console) {
  if (result) return 0;
  // Line feeds stay: login's TLS failure ends in a hint line of its own.
  (void)console.err->write(lib::error_line(result.error().full_text(), LineFeeds::keep) + "\n");
  return exit_code(result.error());
}

}  // namespace

std::string version_text() { return std::string(cli::version_number) + " (" + OV_COMMIT_ID + ")"; }

int run(int argc, const char* const* argv) {
  // Usage and version lines name the program "orvellectl", whatever the file is called.
  std::vector<std::string> args{"orvellectl"};
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  Console console = make_console();
  output::set_terminal_streams(console.stdout_is_terminal, console.stderr_is_terminal);
  const config::StartupSettings settings = config::load_settings();
  // Only the command being run is defined: start-up is paid on every call.
  cli::Command definition = cli::command(cli::Definition::on_demand);
  definition.version(version_text());

  auto matches = cli::parse(definition, args);
  cli::Parsed<cli::Cli> parsed = matches ? cli::cli_from_matches(*matches)
                                         : cli::Parsed<cli::Cli>(cli::parse_fail(matches.error()));
  if (!parsed) {
    const cli::ParseError& error = parsed.error();
    Writer& stream = error.is_display() ? *console.out : *console.err;
    // A closed stream changes nothing: the ending keeps its exit code.
    (void)stream.write(error.text());
    return error.exit_code();
  }
  // login and context work on the configuration file itself and need no command context.
  if (const auto* login = std::get_if<cli::LoginArgs>(&parsed->command)) {
    return finish(lib::login(*login, console, settings), console);
  }
  if (const auto* context = std::get_if<cli::ContextCommand>(&parsed->command)) {
    return finish(lib::context_command(*context, console, settings, parsed->global.output),
                  console);
  }
  return run_command(std::move(console), std::move(*parsed), settings);
}

}  // namespace ov::app
