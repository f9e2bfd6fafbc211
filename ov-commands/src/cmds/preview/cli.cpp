// The command line of render, explain and impact.

#include "ov/commands/cli/value_lists.hpp"
#include "ov/commands/cmds/preview/args.hpp"

namespace ov::cli {

// kind is limited to the known agent kinds; without it, pick_agent needs the host to have a single
// agent kind. base is a flag read as a bool.
void render_args_augment(Command& cmd) {
  cmd.arg(Arg("host").value_name("HOST").name().required());
  cmd.arg(Arg("kind")
              .long_name("kind")
              .value_name("KIND")
              .value_enum(agent_kind_values())
              .help("Agent kind (default: the host's only agent)"));
  cmd.arg(Arg("version").long_name("version").value_name("VERSION").name().help(
      "Render for a hypothetical agent of this version"));
  cmd.arg(Arg("base").long_name("base").flag().help("Preview the base alone, without the overlay"));
}

// host and base are read first and their errors returned as is. kind and version are optional, so
// leaving them out never fails.
Parsed<RenderArgs> render_args_from_matches(const Matches& matches) {
  auto host = matches.text("host");
  if (!host) return parse_fail(host.error());
  auto base = matches.flag("base");
  if (!base) return parse_fail(base.error());
  return RenderArgs{*host, matches.optional_choice<types::AgentKind>("kind"),
                    matches.optional_text("version"), *base};
}

void explain_args_augment(Command& cmd) {
  cmd.arg(Arg("host").value_name("HOST").name().required());
  cmd.arg(Arg("key").value_name("KEY").name().required().help(
      "Instance key, optionally with an option path: inputs.cpu.options.percpu"));
  cmd.arg(Arg("kind").long_name("kind").value_name("KIND").value_enum(agent_kind_values()));
  cmd.arg(Arg("base").long_name("base").flag().help("Explain the base alone, without the overlay"));
}

// The required host and key are checked in order, so a call missing both reports host.
Parsed<ExplainArgs> explain_args_from_matches(const Matches& matches) {
  auto host = matches.text("host");
  if (!host) return parse_fail(host.error());
  auto key = matches.text("key");
  if (!key) return parse_fail(key.error());
  auto base = matches.flag("base");
  if (!base) return parse_fail(base.error());
  return ExplainArgs{*host, *key, matches.optional_choice<types::AgentKind>("kind"), *base};
}

// by appends every value given and splits each at commas, so owner,stage gives two keys.
void impact_args_augment(Command& cmd) {
  cmd.arg(Arg("by").long_name("by").value_name("BY").append().value_delimiter(',').name().help(
      "Group by these keys, e.g. owner,stage,version"));
}

// With no --by the list is empty, and run_impact then sends no group_by at all.
Parsed<ImpactArgs> impact_args_from_matches(const Matches& matches) {
  return ImpactArgs{matches.texts("by")};
}

}  // namespace ov::cli
