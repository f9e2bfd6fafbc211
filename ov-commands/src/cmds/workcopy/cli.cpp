// The command line of the working-copy commands: spec pull, diff, log, restore and validate.

#include "ov/commands/cmds/workcopy/args.hpp"

namespace ov::cli {

// `spec` has only `pull`, and its arguments come from pull_args_augment.
void spec_command_augment(Command& cmd) {
  Command pull("pull");
  pull.about("Write the spec tree of a revision into a directory (default: latest revision)");
  pull_args_augment(pull);
  cmd.subcommand(std::move(pull));
}

// No subcommand and any name but "pull" fail as parse errors, and an error reading pull's
// arguments is passed on unchanged.
Parsed<SpecCommand> spec_command_from_matches(const Matches& matches) {
  const SubcommandMatches* sub = matches.subcommand();
  if (!sub) return parse_fail(ParseError::missing_subcommand());
  if (sub->name == "pull") {
    auto pull = pull_args_from_matches(sub->matches);
    if (!pull) return parse_fail(pull.error());
    return SpecCommand{*pull};
  }
  return parse_fail(ParseError::unrecognized_subcommand(sub->name));
}

void pull_args_augment(Command& cmd) {
  cmd.arg(Arg("dir").value_name("DIR").path().help("Directory (default: the current directory)"));
  // The revision is read as an unsigned 64-bit number; run_spec_pull refuses values above the
  // largest int64 through signed_argument.
  cmd.arg(Arg("revision")
              .long_name("revision")
              .value_name("REVISION")
              .integer(IntWidth::u64)
              .help("Revision (default: the latest)"));
}

// Both stay optional here: a missing DIR or revision becomes an empty optional that the run fills
// with its default.
Parsed<PullArgs> pull_args_from_matches(const Matches& matches) {
  return PullArgs{matches.optional_path("dir"),
                  matches.optional_integer<std::uint64_t>("revision")};
}

void diff_args_augment(Command& cmd) {
  // PATHS may be left out, but once given it takes one or more values.
  cmd.arg(Arg("paths")
              .value_name("PATHS")
              .num_args(1, unbounded)
              .name()
              .help("Limit the diff to these files or directories"));
  cmd.arg(Arg("stat").long_name("stat").flag().help(
      "Summary per file; repeated replacements are grouped"));
}

// Reading the flag can fail, and that error is returned before any paths are read.
Parsed<DiffArgs> diff_args_from_matches(const Matches& matches) {
  auto stat = matches.flag("stat");
  if (!stat) return parse_fail(stat.error());
  return DiffArgs{matches.texts("paths"), *stat};
}

void log_args_augment(Command& cmd) {
  cmd.arg(Arg("path").value_name("PATH").name().help(
      "A file; without it, the revisions of the whole spec"));
  // With the default of "20", integer() fails only when the given text does not parse.
  cmd.arg(Arg("limit")
              .long_name("limit")
              .value_name("LIMIT")
              .integer(IntWidth::u64)
              .default_value("20"));
}

Parsed<LogArgs> log_args_from_matches(const Matches& matches) {
  auto limit = matches.integer<std::uint64_t>("limit");
  if (!limit) return parse_fail(limit.error());
  return LogArgs{matches.optional_text("path"), *limit};
}

// Both a revision and at least one path are required.
void restore_args_augment(Command& cmd) {
  cmd.arg(Arg("revision")
              .long_name("revision")
              .value_name("REVISION")
              .integer(IntWidth::u64)
              .required()
              .help("Revision to take the content from"));
  cmd.arg(Arg("paths")
              .value_name("PATHS")
              .num_args(1, unbounded)
              .name()
              .required()
              .help("Files to restore"));
}

Parsed<RestoreArgs> restore_args_from_matches(const Matches& matches) {
  auto revision = matches.integer<std::uint64_t>("revision");
  if (!revision) return parse_fail(revision.error());
  return RestoreArgs{*revision, matches.texts("paths")};
}

void validate_args_augment(Command& cmd) {
  // Only the argument definition is here; nothing in this file reads these paths back.
  cmd.arg(Arg("paths")
              .value_name("PATHS")
              .num_args(1, unbounded)
              .name()
              .help("Only report diagnostics of these files"));
}

}  // namespace ov::cli
