// The command lines of `monitor` and `usage`.

#include "arg_forms.hpp"
#include "ov/commands/cmds/monitor_usage_args.hpp"
#include "record_reader.hpp"

namespace ov::cli {
namespace {

// Both filters are optional, so list never fails to read.
Parsed<MonitorCommand> read_monitor_list(const Matches& m) {
  return MonitorCommand{MonitorList{m.optional_text("status"), m.optional_text("test")}};
}

// The name is required; RecordReader keeps the first missing value as the error that finish
// returns instead of the record.
Parsed<MonitorCommand> read_monitor_show(const Matches& m) {
  RecordReader r(m);
  MonitorShow show{r.text("name")};
  return r.finish(MonitorCommand{std::move(show)});
}

// run reads a required name and an optional runner; without --runner, the record's runner stays
// empty.
Parsed<MonitorCommand> read_monitor_run(const Matches& m) {
  RecordReader r(m);
  MonitorRun run{r.text("name"), r.optional_text("runner")};
  return r.finish(MonitorCommand{std::move(run)});
}

// usage list takes no argument, so its record is always empty.
Parsed<UsageCommand> read_usage_list(const Matches&) { return UsageCommand{UsageList{}}; }

Parsed<UsageCommand> read_usage_show(const Matches& m) {
  RecordReader r(m);
  UsageShow show{r.text("host")};
  return r.finish(UsageCommand{std::move(show)});
}

}  // namespace

// monitor and usage both require a subcommand. The argument ids declared here are the ones the
// readers above ask for, so renaming one means changing both places.
void monitor_augment(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(Command("list")
                     .arg(option("status", "status", "STATUS"))
                     .arg(option("test", "test", "TEST").help("Monitors of this test"))
                     .about("Monitors with runners and latest results"));
  cmd.subcommand(Command("show")
                     .arg(positional("name", "NAME").required())
                     .about("A monitor with its latest result per runner"));
  cmd.subcommand(Command("run")
                     .arg(positional("name", "NAME").required())
                     .arg(option("runner", "runner", "RUNNER")
                              .help("One runner: host name or agent id (default: all runners of "
                                    "the monitor)"))
                     .about("Run a monitor now on its runners, or one"));
}

// A missing subcommand, or a name with no row in this table, is a parse error from
// read_subcommand.
Parsed<MonitorCommand> monitor_from_matches(const Matches& matches) {
  return read_subcommand<MonitorCommand>(matches, {
                                                      {"list", read_monitor_list},
                                                      {"show", read_monitor_show},
                                                      {"run", read_monitor_run},
                                                  });
}

void usage_augment(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(
      Command("list").about("Hosts that collect software usage, with their last collection"));
  // The host is a required positional, given as a host name or an agent id.
  cmd.subcommand(Command("show")
                     .arg(positional("host", "HOST").required().help("Host name or agent id"))
                     .about("What a host is configured to collect, and how collection is going"));
}

// The names in this table must match the subcommands that usage_augment declares.
Parsed<UsageCommand> usage_from_matches(const Matches& matches) {
  return read_subcommand<UsageCommand>(matches, {
                                                    {"list", read_usage_list},
                                                    {"show", read_usage_show},
                                                });
}

}  // namespace ov::cli
