// The command line of `runner`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cmds/runner/args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::cli {
namespace {

// The list reads both options directly; an absent option becomes nullopt.
Parsed<RunnerCommand> read_list(const Matches& m) {
  return RunnerCommand{RunnerList{m.optional_text("selector"), m.optional_text("group")}};
}

Parsed<RunnerCommand> read_drain(const Matches& m) {
  // The record's fields are read through a RecordReader, and finish turns the built command into
  // the parse result.
  RecordReader r(m);
  RunnerDrain drain{r.text("host"), r.optional_text("reason")};
  return r.finish(RunnerCommand{std::move(drain)});
}

}  // namespace

// A bare `runner` is not accepted, because a subcommand is required.
void runner_augment(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(
      Command("list")
          .arg(option("selector", "selector", "SELECTOR").help("Label selector, short form"))
          .arg(option("group", "group", "KEY")
                   .help("Group by this label key (a pool): a first column with its value, sorted "
                         "by it"))
          .about("Orvelle Agent instances with their engines, load, desktop, trust and drain"));
  cmd.subcommand(Command("show")
                     .arg(positional("host", "HOST").name().required())
                     .about("One runner: its engines, slots, desktop, trust and drain"));
  // drain needs the host; the reason is optional.
  cmd.subcommand(Command("drain")
                     .arg(positional("host", "HOST").name().required())
                     .arg(option("reason", "reason", "REASON")
                              .help("Shown on the runner and in the wait reason of the cases that "
                                    "wait for it"))
                     .about("Take no new suite cases, exploration sessions or trial runs; what it "
                            "holds finishes, monitors go on"));
  cmd.subcommand(Command("resume")
                     .arg(positional("host", "HOST").name().required())
                     .about("Take suite cases, sessions and trial runs again"));
}

// Maps each subcommand name to its reader. show and resume need only the host text, read through
// read_text_arg into RunnerShow or RunnerResume.
Parsed<RunnerCommand> runner_from_matches(const Matches& matches) {
  return read_subcommand<RunnerCommand>(
      matches, {
                   {"list", read_list},
                   {"show", read_text_arg<RunnerCommand, RunnerShow, "host">},
                   {"drain", read_drain},
                   {"resume", read_text_arg<RunnerCommand, RunnerResume, "host">},
               });
}

}  // namespace ov::cli
