// The top-level task of every invocation.

#include "ov/app/run.hpp"

#include <string>
#include <vector>

#include "ov/commands/cli/parser.hpp"

#ifndef OV_COMMIT_ID
#define OV_COMMIT_ID "000000000000"
#endif

namespace ov::app {

std::string version_text() { return std::string(cli::version_number) + " (" + OV_COMMIT_ID + ")"; }

int run(int argc, const char* const* argv) {
  // Usage and version lines name the program "orvellectl", whatever the file is called.
  std::vector<std::string> args{"orvellectl"};
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  Console console = make_console();
  cli::Command definition = cli::command();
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
  return run_command(std::move(console), std::move(*parsed));
}

}  // namespace ov::app
