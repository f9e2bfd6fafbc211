#pragma once
// Running one command in its context: the global options applied, the command dispatched, and a
// failure printed and turned into the exit code.

#include <string>

#include "ov/commands/cli/program.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"
#include "ov/core/quote.hpp"

namespace ov::lib {

// Sets `json` and `no_wait` from the global options, dispatches the command, and returns its
// exit code or, after printing its error (unless it was told already), the error's exit code.
int execute(CommandContext& ctx, cli::Cli cli);

// Prints a command's error: an API error's body on standard output in JSON mode, then
// "error: {text}" and one indented line per diagnostic on standard error; any other error as
// "error: " and its full text.
void print_error(CommandContext& ctx, const Error& error);

// Prints the error now (`print_error`), for a command that must tell its failure before the
// process may end (a signal held over a step ends it once the step is done), and returns it marked
// as told: `execute` prints it no more and still gives its exit code. Whoever passes it up keeps
// it as it is.
Error told_now(CommandContext& ctx, Error error);
// Whether the error was printed already (`told_now`).
bool is_told(const Error& error);

// "error: " and the text, as shown on standard error: an error's text may quote a server or a
// file, so on a terminal its control characters (and line feeds, when asked) are escaped.
std::string error_line(std::string_view text, LineFeeds line_feeds);

}  // namespace ov::lib
