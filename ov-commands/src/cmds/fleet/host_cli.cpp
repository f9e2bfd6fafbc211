// The command line of `hosts` and `host`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cli/value_lists.hpp"
#include "ov/commands/cmds/fleet/host_args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::cli {
namespace {

// Builds a subcommand whose first argument is the required positional HOST. The show and forget
// subcommands use it as it is. The label and set-availability subcommands add their own arguments
// after it, so HOST always comes first.
Command host_only(const char* name, const char* about) {
  Command cmd(name);
  cmd.arg(positional("host", "HOST").name().required());
  cmd.about(about);
  return cmd;
}

// LABELS takes one or more values. Each should be KEY=VALUE or KEY-, but the parser does not check
// that form; label_edits checks it later. For example, `host label web1 env=prod tier-` gives two
// values.
Command label_command() {
  Command cmd = host_only("label", "Set (KEY=VALUE) or remove (KEY-) manual labels");
  cmd.arg(positional("labels", "LABELS").num_args(1, unbounded).required());
  return cmd;
}

// --team is required unless --none is present, and --none conflicts with --team. So the parser
// accepts either a team or --none: giving both is refused, and so is giving neither.
Command owner_command() {
  Command cmd("owner");
  cmd.arg(option("selector", "selector", "SELECTOR").required());
  cmd.arg(option("team", "team", "TEAM").name().required_unless_present("none").help("Team slug"));
  cmd.arg(flag("none", "none").conflicts_with("team").help("Clear the owner"));
  cmd.about("Set or clear the owner team of the hosts a selector matches (an admin's assignment)");
  return cmd;
}

// The parser refuses any availability outside availability_values(), so run_subcommand sends the
// value without checking it again.
Command set_availability_command() {
  Command cmd =
      host_only("set-availability", "Set a host's availability (always_on or intermittent)");
  cmd.arg(
      positional("availability", "AVAILABILITY").possible_values(availability_values()).required());
  return cmd;
}

// Each field is read through the same RecordReader in the order HostLabel's members are declared.
// finish then wraps the record as the HostLabel alternative of HostCommand.
Parsed<HostCommand> read_label(const Matches& matches) {
  RecordReader r(matches);
  HostLabel label{r.text("host"), r.required_texts("labels")};
  return r.finish(HostCommand{std::move(label)});
}

// team is optional and none is a flag. Turning them into the JSON owner value (a team name or
// null) happens in run_subcommand, not here.
Parsed<HostCommand> read_owner(const Matches& matches) {
  RecordReader r(matches);
  HostOwner owner{r.text("selector"), r.optional_text("team"), r.flag("none")};
  return r.finish(HostCommand{std::move(owner)});
}

Parsed<HostCommand> read_set_availability(const Matches& matches) {
  RecordReader r(matches);
  HostSetAvailability set{r.text("host"), r.text("availability")};
  return r.finish(HostCommand{std::move(set)});
}

}  // namespace

// Adds the list filters to `hosts`. All three are plain text at this stage; run_hosts parses the
// selector only to check it.
void hosts_args_augment(Command& cmd) {
  cmd.arg(option("selector", "selector", "SELECTOR")
              .help("Selector in the short form, e.g. 'stage in (prod),!decommissioned'"));
  cmd.arg(option("kind", "kind", "KIND").name().help("Host kind (server, client, pod)"));
  // A descending key begins with "-" and is still the value of --sort.
  cmd.arg(option("sort", "sort", "SORT")
              .name()
              .allow_hyphen_values()
              .help("Order: name, kind, owner or last_seen_at; a leading '-' descends"));
}

// Each option that is absent stays an empty optional.
Parsed<HostsArgs> hosts_args_from_matches(const Matches& matches) {
  return HostsArgs{matches.optional_text("selector"), matches.optional_text("kind"),
                   matches.optional_text("sort")};
}

// Because of requires_subcommand, a bare `host` is refused. The subcommand names registered here
// must match the keys in host_command_from_matches.
void host_command_augment(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(host_only("show", "Labels by source, agents, matching layers"));
  cmd.subcommand(label_command());
  cmd.subcommand(host_only("forget", "Forget the host and revoke its agents' credentials"));
  cmd.subcommand(owner_command());
  cmd.subcommand(set_availability_command());
}

// Maps each subcommand name to its reader. show and forget carry only the host, so the generic
// read_text_arg fills HostShow or HostForget from "host".
Parsed<HostCommand> host_command_from_matches(const Matches& matches) {
  return read_subcommand<HostCommand>(
      matches, {
                   {"show", read_text_arg<HostCommand, HostShow, "host">},
                   {"label", read_label},
                   {"forget", read_text_arg<HostCommand, HostForget, "host">},
                   {"owner", read_owner},
                   {"set-availability", read_set_availability},
               });
}

}  // namespace ov::cli
