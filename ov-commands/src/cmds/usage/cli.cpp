// The command line of `usage`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cmds/usage/args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::cli {
// `usage` cannot run bare; `show` takes one required positional HOST and `list` takes nothing.
void usage_augment(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(
      Command("list").about("Hosts that collect software usage, with their last collection"));
  cmd.subcommand(
      Command("show")
          .arg(positional("host", "HOST").name().required().help("Host name or agent id"))
          .about("What a host is configured to collect, and how collection is going"));
}

// The chosen subcommand's name selects its reader: `list` carries no fields, and `show` copies the
// "host" text into UsageShow.
Parsed<UsageCommand> usage_from_matches(const Matches& matches) {
  return read_subcommand<UsageCommand>(matches,
                                       {
                                           {"list", read_empty<UsageCommand, UsageList>},
                                           {"show", read_text_arg<UsageCommand, UsageShow, "host">},
                                       });
}

}  // namespace ov::cli
