// The command line of `test explore`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cmds/test/explore_args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::cli {
namespace {

// Help text for start's --runner option.
const char* const runner_help =
    "Exploration runner: host name or agent id (default: picked by the server)";

// URL, --test and --app are all optional here. The rule that at least one gives a target is
// checked by the start handler. --environment and --param are rejected without --test, while
// --allow and --param may repeat.
Command start_command() {
  Command cmd("start");
  cmd.arg(positional("url", "URL").name());
  cmd.arg(option("app", "app", "APP")
              .name()
              .conflicts_with("url")
              .help("Start this app on a runner that explores desktop apps (instead of a URL)"));
  cmd.arg(option("test", "test", "TEST")
              .path()
              .help("Take startUrl, allowHosts and viewport (or the app) from this Test file"));
  cmd.arg(option("environment", "env", "NAME")
              .name()
              .requires_arg("test")
              .help("Resolve the Test file's target with this Environment: the working copy's "
                    "file, else the head revision's"));
  cmd.arg(option("params", "param", "K=V")
              .append()
              .requires_arg("test")
              .help("A parameter's value for the Test file's target, above the environment's "
                    "(repeatable)"));
  cmd.arg(option("allow", "allow", "HOST")
              .name()
              .append()
              .help("Allowed host besides the start URL's (repeatable; *.example.com for "
                    "subdomains)"));
  cmd.arg(
      option("viewport", "viewport", "VIEWPORT").help("Viewport WIDTHxHEIGHT (default 1280x800)"));
  cmd.arg(option("runner", "runner", "RUNNER").name().help(runner_help));
  cmd.arg(option("screenshot", "screenshot", "FILE")
              .path()
              .help("Save a screenshot of the page (PNG)"));
  cmd.about("Open a session at URL, or at a Test file's startUrl");
  return cmd;
}

// SCRIPT and --file are both optional at parse time; the do handler rejects giving both or
// neither.
Command do_command() {
  Command cmd("do");
  cmd.arg(positional("script", "SCRIPT")
              .help("Test API calls, e.g. 'app.click({ role: \"button\", name: \"Next\" })'"));
  cmd.arg(option("file", "file", "FILE").path().help("Read the fragment from this file instead"));
  cmd.arg(option("screenshot", "screenshot", "FILE")
              .path()
              .help("Save a screenshot of the page after the fragment (PNG)"));
  // When --session is left out, the single open session is looked up on the server.
  cmd.arg(option("session", "session", "SESSION").name());
  cmd.about("Run a script fragment against the session's page");
  return cmd;
}

Command snapshot_command() {
  Command cmd("snapshot");
  // Snapshot takes the same --screenshot and --session options as do, without help texts.
  cmd.arg(option("screenshot", "screenshot", "FILE").path());
  cmd.arg(option("session", "session", "SESSION").name());
  cmd.about("The page without acting");
  return cmd;
}

Command stop_command() {
  Command cmd("stop");
  cmd.arg(option("session", "session", "SESSION").name());
  cmd.about("End the session");
  return cmd;
}

// ExploreStart is built positionally, so this argument order must follow its member order. Values
// are read by each argument's first name, e.g. "params" rather than the flag name "param".
Parsed<ExploreCommand> read_start(const Matches& m) {
  return ExploreCommand{ExploreStart{
      m.optional_text("url"), m.optional_text("app"), m.optional_path("test"),
      m.optional_text("environment"), m.texts("params"), m.texts("allow"),
      m.optional_text("viewport"), m.optional_text("runner"), m.optional_path("screenshot")}};
}

// Positional aggregate too: script, file, screenshot, session must stay in ExploreDo's member
// order.
Parsed<ExploreCommand> read_do(const Matches& m) {
  return ExploreCommand{ExploreDo{m.optional_text("script"), m.optional_path("file"),
                                  m.optional_path("screenshot"), m.optional_text("session")}};
}

Parsed<ExploreCommand> read_snapshot(const Matches& m) {
  return ExploreCommand{ExploreSnapshot{m.optional_path("screenshot"), m.optional_text("session")}};
}

Parsed<ExploreCommand> read_stop(const Matches& m) {
  return ExploreCommand{ExploreStop{m.optional_text("session")}};
}

}  // namespace

// requires_subcommand rejects a bare `test explore`. list, runners and pair take no arguments of
// their own.
void explore_augment(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(start_command());
  cmd.subcommand(do_command());
  cmd.subcommand(snapshot_command());
  cmd.subcommand(stop_command());
  cmd.subcommand(Command("list").about("Your open sessions"));
  cmd.subcommand(Command("runners").about("Exploration runners you may use"));
  cmd.subcommand(Command("pair").about(
      "A pairing code and the command that lends this computer as your exploration runner"));
}

// Maps each subcommand name to its reader, so the names must match those registered in
// explore_augment. The argument-less ones become empty ExploreList, ExploreRunners or ExplorePair
// alternatives through read_empty.
Parsed<ExploreCommand> explore_from_matches(const Matches& matches) {
  return read_subcommand<ExploreCommand>(
      matches, {
                   {"start", read_start},
                   {"do", read_do},
                   {"snapshot", read_snapshot},
                   {"stop", read_stop},
                   {"list", read_empty<ExploreCommand, ExploreList>},
                   {"runners", read_empty<ExploreCommand, ExploreRunners>},
                   {"pair", read_empty<ExploreCommand, ExplorePair>},
               });
}

}  // namespace ov::cli
