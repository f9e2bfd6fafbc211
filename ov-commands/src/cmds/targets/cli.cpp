// The command line of targets.

#include "ov/commands/cmds/targets/args.hpp"

namespace ov::cli {
namespace {

Arg name_arg() { return Arg("name").value_name("NAME").name().required(); }

}  // namespace

void targets_command_augment(Command& cmd) {
  cmd.subcommand(Command("list").about(
      "Target sets with their source, current version and the uses that read them"));
  cmd.subcommand(Command("show")
                     .about("A set's targets, of its current version or of one version")
                     .arg(name_arg())
                     .arg(Arg("version")
                              .long_name("version")
                              .value_name("VERSION")
                              .integer(IntWidth::i32)
                              .help("A kept version instead of the current one"))
                     .arg(Arg("q").long_name("q").value_name("Q").help(
                         "Only targets whose key, address, name or an attribute contains this")));
  cmd.subcommand(Command("versions").about("The kept versions of a set").arg(name_arg()));
  cmd.subcommand(Command("diff")
                     .about("Targets added, removed and changed between two versions")
                     .arg(name_arg())
                     .arg(Arg("version").value_name("VERSION").integer(IntWidth::i32).required())
                     .arg(Arg("against")
                              .long_name("against")
                              .value_name("AGAINST")
                              .integer(IntWidth::i32)
                              .help("The earlier version; default the one before")));
  cmd.subcommand(Command("runs").about("A set's runs").arg(name_arg()));
  cmd.subcommand(
      Command("push")
          .about("Replace a pushed set's targets from a CSV or JSON file")
          .arg(name_arg())
          .arg(Arg("file").value_name("FILE").path().required())
          .arg(Arg("dry_run").long_name("dry-run").flag().help("Print the effect; write nothing")));
}

Parsed<TargetsCommand> targets_command_from_matches(const Matches& matches) {
  const SubcommandMatches* sub = matches.subcommand();
  if (!sub) return parse_fail(ParseError::missing_subcommand());
  const Matches& m = sub->matches;
  const std::string& what = sub->name;
  if (what == "list") return TargetsCommand{TargetsList{}};
  auto name = m.text("name");
  if (what == "show") {
    if (!name) return parse_fail(name.error());
    return TargetsCommand{
        TargetsShow{*name, m.optional_integer<std::int32_t>("version"), m.optional_text("q")}};
  }
  if (what == "versions") {
    if (!name) return parse_fail(name.error());
    return TargetsCommand{TargetsVersions{*name}};
  }
  if (what == "diff") {
    if (!name) return parse_fail(name.error());
    auto version = m.integer<std::int32_t>("version");
    if (!version) return parse_fail(version.error());
    return TargetsCommand{
        TargetsDiff{*name, *version, m.optional_integer<std::int32_t>("against")}};
  }
  if (what == "runs") {
    if (!name) return parse_fail(name.error());
    return TargetsCommand{TargetsRuns{*name}};
  }
  if (what == "push") {
    if (!name) return parse_fail(name.error());
    auto file = m.path("file");
    if (!file) return parse_fail(file.error());
    auto dry_run = m.flag("dry_run");
    if (!dry_run) return parse_fail(dry_run.error());
    return TargetsCommand{TargetsPush{*name, *file, *dry_run}};
  }
  return parse_fail(ParseError::unrecognized_subcommand(what));
}

}  // namespace ov::cli
