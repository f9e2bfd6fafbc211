#pragma once
// Reading standard input: piped input to its end, and what the user types on a terminal with the
// echo off (tokens, secret values).

#include <string>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::lib {

// Whether the typed answer is shown on the terminal.
enum class Echo { on, off };

// Reads one line from a terminal descriptor, up to and including "\n" or to the end of input.
// With echo off the terminal shows nothing typed, and its settings come back on every path:
// normal return, read error, and the signals that end the process (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT), which are delivered again once the settings are restored.
Result<std::string> read_terminal_line(int fd, Echo echo);

// Reads from a terminal descriptor to the end of input (Ctrl-D at the start of a line), with the
// echo guarded as by read_terminal_line; bounded as read_to_end.
Result<std::string> read_terminal_to_end(int fd, Echo echo);

// Everything the reader gives until its end; more than `lib::read_limit` (1 GiB) fails with
// "standard input over 1 GiB" instead of exhausting memory on an endless pipe.
Result<std::string> read_to_end(Reader& in);

}  // namespace ov::lib
