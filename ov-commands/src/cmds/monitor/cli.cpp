// The command line of `monitor`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cmds/monitor/args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::cli {
namespace {

// Both filters are optional texts, so reading list never fails.
Parsed<MonitorCommand> read_monitor_list(const Matches& m) {
  return MonitorCommand{MonitorList{m.optional_text("status"), m.optional_text("test")}};
}

// The name is required; RecordReader keeps its error until finish returns it, while runner stays
// optional.
Parsed<MonitorCommand> read_monitor_run(const Matches& m) {
  RecordReader r(m);
  MonitorRun run{r.text("name"), r.optional_text("runner")};
  return r.finish(MonitorCommand{std::move(run)});
}

}  // namespace

// A bare monitor without list, show or run is refused. The argument ids declared here must match
// the ids the readers in monitor_from_matches ask for.
void monitor_augment(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(Command("list")
                     .arg(option("status", "status", "STATUS").name())
                     .arg(option("test", "test", "TEST").name().help("Monitors of this test"))
                     .about("Monitors with runners and latest results"));
  cmd.subcommand(Command("show")
                     .arg(positional("name", "NAME").name().required())
                     .about("A monitor with its latest result per runner"));
  cmd.subcommand(Command("run")
                     .arg(positional("name", "NAME").name().required())
                     .arg(option("runner", "runner", "RUNNER")
                              .name()
                              .help("One runner: host name or agent id (default: all runners of "
                                    "the monitor)"))
                     .about("Run a monitor now on its runners, or one"));
}

Parsed<MonitorCommand> monitor_from_matches(const Matches& matches) {
  // show is a single required text, so the generic read_text_arg fills MonitorShow from the name
  // argument.
  return read_subcommand<MonitorCommand>(
      matches, {
                   {"list", read_monitor_list},
                   {"show", read_text_arg<MonitorCommand, MonitorShow, "name">},
                   {"run", read_monitor_run},
               });
}

}  // namespace ov::cli
