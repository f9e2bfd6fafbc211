#pragma once
// The command-line parser over a definition tree: the finalising step, parsing, and the help
// and usage texts. It prints nothing; every outcome other than success is a ParseError whose
// text is ready to print.

#include <span>
#include <string>
#include <string_view>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"
#include "ov/commands/cli/parse_error.hpp"

namespace ov::cli {

// Completes a definition before use (parse calls it; the registry calls it to walk the tree):
// -h/--help on every command, -V/--version where a version is set, a `help` subcommand on every
// command with subcommands, the global arguments copied into every subcommand, the default
// "false" of every flag, and each command's bin name. Calling it again changes nothing.
void finalize(Command& root);

// Runs a deferred command's definer, and finalises the command in its place if the tree was
// finalised before; nothing for a command already defined. The parser calls it for every
// command it enters, so a deferred tree parses and shows help exactly as a whole one.
void define_deferred(Command& cmd);

// Parses `args`, whose first element is the program's name as usage lines show it.
Parsed<Matches> parse(Command& root, std::span<const std::string> args);

// The help page of a finalised command, as -h prints it.
std::string render_help(const Command& cmd);

// The usage text of a finalised command without the leading "Usage: " (may span lines).
std::string render_usage(const Command& cmd);

// The Jaro similarity of two texts, over Unicode scalar values (0 to 1).
double jaro(std::string_view a, std::string_view b);

}  // namespace ov::cli
