#pragma once
// The program's top-level task: gather the console, parse the command line, print help,
// version and parse errors, and hand the command on.

#include <string>

#include "ov/app/console.hpp"
#include "ov/app/settings.hpp"
#include "ov/commands/cli/program.hpp"

namespace ov::app {

// "1.0.0-rc.8 (" + the build's 12-digit commit id + ")".
std::string version_text();

// Runs one invocation with the process's arguments; returns the exit code (0 to 255).
int run(int argc, const char* const* argv);

// The dispatcher: chooses the saved context, builds the transport and the command context, runs
// the command and flushes standard output. A failure before the command runs prints
// "error: " and the error and gives exit code 1.
int run_command(Console console, cli::Cli cli, const config::StartupSettings& settings);

}  // namespace ov::app
