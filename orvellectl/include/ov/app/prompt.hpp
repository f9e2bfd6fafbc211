#pragma once
// Asking the user for one line of text: on the terminal with a prompt, or from piped input.

#include <string>
#include <string_view>

#include "ov/app/console.hpp"
#include "ov/commands/input.hpp"
#include "ov/core/error.hpp"

namespace ov::lib {

// The trimmed answer. On a terminal: the prompt on standard error, one line read from standard
// input (echo off for secrets, restored on every path), then a line feed on standard error.
// Otherwise: no prompt, the first line of the whole input. Input that is not UTF-8 fails.
Result<std::string> prompt_line(app::Console& console, std::string_view prompt,
                                Echo echo = Echo::on);

}  // namespace ov::lib
