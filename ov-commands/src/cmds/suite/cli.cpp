// The command line of `suite`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cmds/suite/args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::cli {
namespace {

// Builds a subcommand whose only argument is a required ID positional; used by run-show and
// cancel.
Command id_only(const char* name, const char* about) {
  Command cmd(name);
  cmd.arg(positional("id", "ID").name().required());
  cmd.about(about);
  return cmd;
}

Command run_command() {
  Command cmd("run");
  // The run arguments come from suite_run_args_augment, and read_run reads them back with
  // suite_run_args_from_matches.
  suite_run_args_augment(cmd);
  cmd.about("Run a suite, or tests named with --test, once; waits and prints each case");
  return cmd;
}

Command runs_command() {
  Command cmd("runs");
  cmd.arg(option("suite", "suite", "SUITE").name().help("Runs of this suite"));
  // The state and result filters are passed through as text; the lists in the help are not checked
  // here.
  cmd.arg(option("state", "state", "STATE")
              .name()
              .help("States, comma-separated (queued, running, cancelling, finished)"));
  cmd.arg(option("result", "result", "RESULT")
              .name()
              .help("Results, comma-separated (passed, failed, error, cancelled)"));
  // The field is named label but the flag is --ref; read_runs reads it as "label".
  cmd.arg(option("label", "ref", "REF").help("Runs with this ref"));
  cmd.arg(option("environment", "env", "E").name().help("Runs with this environment"));
  cmd.about("Suite runs, newest first");
  return cmd;
}

Command run_show_command() {
  Command cmd = id_only("run-show",
                        "A suite run with its cases, tries and the comparison with the previous "
                        "run; --junit writes its JUnit XML, --report its HTML audit report, "
                        "--evidence the evidence of failed tries");
  cmd.arg(option("junit", "junit", "FILE").path().help("Write the JUnit XML here"));
  cmd.arg(option("report", "report", "FILE")
              .path()
              .help("Write the self-contained HTML audit report here"));
  cmd.arg(option("evidence", "evidence", "DIR")
              .path()
              .help("Download the evidence of the failed tries into DIR/<test>/"));
  return cmd;
}

// A failed read of the run arguments returns its error; on success the arguments are moved into a
// shared const SuiteRunArgs.
Parsed<SuiteCommand> read_run(const Matches& m) {
  auto args = suite_run_args_from_matches(m);
  if (!args) return parse_fail(std::move(args.error()));
  return SuiteCommand{SuiteRun{std::make_shared<const SuiteRunArgs>(std::move(*args))}};
}

Parsed<SuiteCommand> read_runs(const Matches& m) {
  // The five optional filters are taken in field order: suite, state, result, label, environment.
  return SuiteCommand{SuiteRuns{m.optional_text("suite"), m.optional_text("state"),
                                m.optional_text("result"), m.optional_text("label"),
                                m.optional_text("environment")}};
}

Parsed<SuiteCommand> read_run_show(const Matches& m) {
  RecordReader r(m);
  // run-show: the required id, then the optional junit, report and evidence paths.
  SuiteRunShow show{r.text("id"), r.optional_path("junit"), r.optional_path("report"),
                    r.optional_path("evidence")};
  return r.finish(SuiteCommand{std::move(show)});
}

}  // namespace

// A subcommand is required; there are six: list, show, run, runs, run-show and cancel.
void suite_augment(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(Command("list").about("Suites of the head revision with their test patterns"));
  cmd.subcommand(Command("show")
                     .arg(positional("name", "NAME").name().required())
                     .about("A suite with the tests it resolves to and its latest runs"));
  cmd.subcommand(run_command());
  cmd.subcommand(runs_command());
  cmd.subcommand(run_show_command());
  cmd.subcommand(
      id_only("cancel", "Cancel a suite run: queued cases at once, claimed ones by their runners"));
}

Parsed<SuiteCommand> suite_from_matches(const Matches& matches) {
  // list takes no arguments and goes through read_empty; show reads "name", and cancel reads "id".
  return read_subcommand<SuiteCommand>(
      matches, {
                   {"list", read_empty<SuiteCommand, SuiteList>},
                   {"show", read_text_arg<SuiteCommand, SuiteShow, "name">},
                   {"run", read_run},
                   {"runs", read_runs},
                   {"run-show", read_run_show},
                   {"cancel", read_text_arg<SuiteCommand, SuiteCancel, "id">},
               });
}

}  // namespace ov::cli
