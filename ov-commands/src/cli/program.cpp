// The program command, its global options, and reading a parse back into a Cli.

#include "ov/commands/cli/program.hpp"

#include "ov/commands/cli/value_lists.hpp"

namespace ov::cli {

Command command(Definition definition) {
  Command cmd("orvellectl");
  cli_augment(cmd, definition);
  return cmd;
}

void cli_augment(Command& cmd, Definition definition) {
  // The Cli group and the Global group below are both marked multiple(true).
  cmd.group(ArgGroup("Cli").multiple(true));
  global_augment(cmd);
  commands_augment(cmd, definition);
  // A bare orvellectl, even with global options, needs a subcommand; commands_from_matches also
  // reports missing_subcommand if a parse gets through without one.
  cmd.requires_subcommand();
  cmd.version(version_number);
  cmd.about("Command-line client of the Orvelle management API");
}

void global_augment(Command& cmd) {
  // The group's arg ids must be exactly the ids of the three Arg definitions that follow.
  cmd.group(ArgGroup("Global").multiple(true).arg("output").arg("no_wait").arg("context"));
  // The default "table" is one of the strings from output_format_values, so an unset -o still
  // gives a valid choice in global_from_matches.
  cmd.arg(Arg("output")
              .short_name('o')
              .long_name("output")
              .value_name("OUTPUT")
              .value_enum(output_format_values())
              .default_value("table")
              .global()
              .help("Output format: tables for people, or the API response unchanged"));
  cmd.arg(Arg("no_wait").long_name("no-wait").value_name("NO_WAIT").flag().global().help(
      "Print the operation id instead of waiting for long operations"));
  // Taken from --context or from ORVELLECTL_CONTEXT; it has no default, so
  // optional_text("context") may be empty.
  cmd.arg(Arg("context")
              .long_name("context")
              .value_name("CONTEXT")
              .env("ORVELLECTL_CONTEXT")
              .global()
              .help("Context to use instead of the current one"));
}

void commands_augment(Command& cmd, Definition definition) {
  for (const TopLevelCommand& top : top_level_commands()) {
    Command sub(top.name);
    // With on_demand, the definer is stored and not run; otherwise the subcommand's arguments are
    // built now. In both cases the name, about text and requires_subcommand are set at once.
    if (definition == Definition::on_demand) {
      sub.defined_later(top.define);
    } else {
      top.define(sub);
    }
    if (top.has_subcommands) sub.requires_subcommand();
    sub.about(top.about);
    cmd.subcommand(std::move(sub));
  }
}

// Stops at the first failing read; context is read as optional text and has no failure path.
Parsed<Global> global_from_matches(const Matches& matches) {
  auto output = matches.choice<OutputFormat>("output");
  if (!output) return parse_fail(output.error());
  auto no_wait = matches.flag("no_wait");
  if (!no_wait) return parse_fail(no_wait.error());
  return Global{*output, *no_wait, matches.optional_text("context")};
}

Parsed<Commands> commands_from_matches(const Matches& matches) {
  const SubcommandMatches* sub = matches.subcommand();
  if (!sub) return parse_fail(ParseError::missing_subcommand());
  // A linear scan of the table by exact name, where the first match wins, hands the subcommand's
  // own matches to that entry's reader.
  for (const TopLevelCommand& top : top_level_commands())
    if (sub->name == top.name) return top.read(sub->matches);
  return parse_fail(ParseError::unrecognized_subcommand(sub->name));
}

Parsed<Cli> cli_from_matches(const Matches& matches) {
  // Globals are read before commands, so a global error is reported even if the command part is
  // also wrong.
  auto global = global_from_matches(matches);
  if (!global) return parse_fail(global.error());
  auto commands = commands_from_matches(matches);
  if (!commands) return parse_fail(commands.error());
  std::string path;
  // Walks the nested subcommands from the top down. For "orvellectl team member add ops alice" the
  // loop visits team, then member, then add, then stops at null, giving "team member add".
  for (const SubcommandMatches* sub = matches.subcommand(); sub; sub = sub->matches.subcommand()) {
    if (!path.empty()) path += ' ';
    path += sub->name;
  }
  return Cli{*global, std::move(*commands), std::move(path)};
}

}  // namespace ov::cli
