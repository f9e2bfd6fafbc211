#pragma once
// Asking the user for one line of text: on the terminal with a prompt, or from piped input.

#include <string>
#include <string_view>

#include "ov/app/console.hpp"
#include "ov/core/error.hpp"

namespace ov::lib {

// Whether the typed answer is shown on the terminal.
enum class Echo { on, off };

// The trimmed answer. On a terminal: the prompt on standard error, one line read from standard
// input (echo off for secrets, restored on every path), then a line feed on standard error.
// Otherwise: no prompt, the first line of the whole input. Input that is not UTF-8 fails.
Result<std::string> prompt_line(app::Console& console, std::string_view prompt,
                                Echo echo = Echo::on);

// Reads one line from a terminal descriptor, up to and including "\n" or to the end of input.
// With echo off the terminal shows nothing typed, and its settings come back on every path:
// normal return, read error, and the signals that end the process (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT), which are delivered again once the settings are restored.
Result<std::string> read_terminal_line(int fd, Echo echo);

}  // namespace ov::lib
