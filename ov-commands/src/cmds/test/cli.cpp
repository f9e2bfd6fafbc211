// The command line of `test`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cmds/test/args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::cli {
namespace {

Command name_only(const char* name, const char* about) {
  Command cmd(name);
  cmd.arg(positional("name", "NAME").name().required());
  cmd.about(about);
  return cmd;
}

Command runs_command() {
  Command cmd = name_only("runs", "Failed runs of a test, by any monitor or on request");
  cmd.arg(flag("all", "all").help("Also passed runs"));
  return cmd;
}

Command run_show_command() {
  Command cmd("run-show");
  cmd.arg(positional("run", "RUN").name().required());
  cmd.arg(option("evidence", "evidence", "EVIDENCE").path());
  cmd.about("A run; --evidence downloads its evidence");
  return cmd;
}

Command history_command() {
  Command cmd = name_only(
      "history", "A test's kept runs per environment: counts, flaky rate and daily durations");
  cmd.arg(option("environment", "env", "E").name().help("Runs of this environment only"));
  cmd.arg(option("days", "days", "N")
              .integer_range(IntWidth::u16, 1, 365)
              .help("Days back from now, 1 to 365 (default 30)"));
  return cmd;
}

Command try_command() {
  Command cmd("try");
  cmd.arg(positional("file", "FILE").path().required());
  cmd.arg(option("out", "out", "OUT")
              .path()
              .help("Write result.json, a snapshot per step and the last screenshot here"));
  cmd.arg(option("runner", "runner", "RUNNER")
              .name()
              .help("Exploration runner: host name or agent id (default: picked by the server)"));
  cmd.arg(option("environment", "env", "NAME")
              .name()
              .help("Take the values of this Environment: the working copy's file, else the head "
                    "revision's"));
  cmd.arg(option("params", "param", "K=V")
              .append()
              .help("A parameter's value, above the environment's (repeatable)"));
  cmd.about("Run a Test file once on an exploration runner");
  return cmd;
}

Command explore_command() {
  Command cmd("explore");
  explore_augment(cmd);
  cmd.about("Explore a target on an exploration runner");
  return cmd;
}

Command import_chrome_command() {
  Command cmd("import-chrome");
  cmd.arg(positional("name", "NAME").name().required());
  cmd.arg(positional("file", "FILE").path().required());
  cmd.arg(option("owner", "owner", "OWNER")
              .name()
              .help("Owner team (default: a placeholder to fill in)"));
  // The help names --interval, but the parser does not require it: the handler decides.
  cmd.arg(option("selector", "selector", "SELECTOR")
              .help("The monitor's runner selector in the short form (needs --interval)"));
  cmd.arg(option("interval", "interval", "INTERVAL")
              .help("Also write a Monitor that runs the test at this interval"));
  cmd.about(
      "Convert a Chrome Recorder export into a Test file, and with --interval a Monitor file");
  return cmd;
}

Parsed<TestCommand> read_runs(const Matches& m) {
  RecordReader r(m);
  TestRuns runs{r.text("name"), r.flag("all")};
  return r.finish(TestCommand{std::move(runs)});
}

Parsed<TestCommand> read_run_show(const Matches& m) {
  RecordReader r(m);
  TestRunShow show{r.text("run"), r.optional_path("evidence")};
  return r.finish(TestCommand{std::move(show)});
}

Parsed<TestCommand> read_history(const Matches& m) {
  RecordReader r(m);
  TestHistory history{r.text("name"), r.optional_text("environment"),
                      r.optional_integer<std::uint16_t>("days")};
  return r.finish(TestCommand{std::move(history)});
}

Parsed<TestCommand> read_try(const Matches& m) {
  RecordReader r(m);
  TestTry run{r.path("file"), r.optional_path("out"), r.optional_text("runner"),
              r.optional_text("environment"), r.texts("params")};
  return r.finish(TestCommand{std::move(run)});
}

Parsed<TestCommand> read_explore(const Matches& m) {
  auto command = explore_from_matches(m);
  if (!command) return parse_fail(std::move(command.error()));
  return TestCommand{TestExplore{std::move(*command)}};
}

Parsed<TestCommand> read_import_chrome(const Matches& m) {
  RecordReader r(m);
  TestImportChrome import{r.text("name"), r.path("file"), r.optional_text("owner"),
                          r.optional_text("selector"), r.optional_text("interval")};
  return r.finish(TestCommand{std::move(import)});
}

}  // namespace

void test_augment(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(Command("list").about("Tests with the monitors that run them"));
  cmd.subcommand(name_only("show", "A test with its monitors and latest runs"));
  cmd.subcommand(runs_command());
  cmd.subcommand(run_show_command());
  cmd.subcommand(history_command());
  cmd.subcommand(try_command());
  cmd.subcommand(explore_command());
  cmd.subcommand(import_chrome_command());
}

Parsed<TestCommand> test_from_matches(const Matches& matches) {
  return read_subcommand<TestCommand>(matches,
                                      {
                                          {"list", read_empty<TestCommand, TestList>},
                                          {"show", read_text_arg<TestCommand, TestShow, "name">},
                                          {"runs", read_runs},
                                          {"run-show", read_run_show},
                                          {"history", read_history},
                                          {"try", read_try},
                                          {"explore", read_explore},
                                          {"import-chrome", read_import_chrome},
                                      });
}

}  // namespace ov::cli
