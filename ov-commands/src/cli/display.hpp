#pragma once
// How arguments are written in help pages, usage lines and error messages.

#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/cli/arg.hpp"
#include "ov/commands/cli/command.hpp"

namespace ov::cli {

// The argument as errors and usage lines name it: "--output <OUTPUT>", "--stat", "<PATHS>...".
std::string arg_display(const Arg& arg);

// The usage line shown after a missing required argument: the bin name and every required
// argument (no [OPTIONS]).
std::string required_usage(const Command& cmd);

// Whether the argument takes part in help and usage (the built-in ones and hidden ones aside).
bool is_visible(const Arg& arg);

// The items with `sep` between them: "a, b, c".
std::string join(const std::vector<std::string>& items, std::string_view sep);

}  // namespace ov::cli
