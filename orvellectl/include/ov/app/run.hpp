#pragma once
// The program's top-level task: gather the console, parse the command line, print help,
// version and parse errors, and hand the command on.

#include <string>

#include "ov/app/console.hpp"
#include "ov/commands/cli/program.hpp"

namespace ov::app {

// "1.0.0-rc.8 (" + the build's 12-digit commit id + ")".
std::string version_text();

// Runs one invocation with the process's arguments; returns the exit code (0 to 255).
int run(int argc, const char* const* argv);

// Runs a parsed command and returns its exit code. Commands whose handlers are not built yet
// end with "error: {path} is not available yet" and exit code 1.
int run_command(Console console, cli::Cli cli);

}  // namespace ov::app
