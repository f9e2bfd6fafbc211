// The command line of `suite run`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cmds/suite/run_args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::cli {
namespace {

const std::vector<std::string>& evidence_modes() {
  static const std::vector<std::string> values = {"trace", "always"};
  return values;
}

}  // namespace

// Each argument's first string is the key that suite_run_args_from_matches reads back, and the
// second is the name typed on the command line, so the key label is typed as --ref and params as
// --param; renaming a key means renaming it in both functions.
void suite_run_args_augment(Command& cmd) {
  // Required unless --test is present and in conflict with it, so a command gives either a suite
  // name or one or more --test patterns, never both and never neither.
  cmd.arg(positional("name", "NAME")
              .name()
              .required_unless_present("tests")
              .conflicts_with("tests")
              .help("The suite to run (or --test)"));
  // append gathers every --test into one list, which the reader takes back with r.texts, in the
  // order given.
  cmd.arg(option("tests", "test", "PATTERN")
              .name()
              .append()
              .help("A test to run instead of a suite; * matches any run of characters "
                    "(repeatable)"));
  // At most one source of the tests: a revision, a change set or the working copy's files.
  cmd.arg(option("revision", "revision", "REVISION")
              .integer(IntWidth::i64)
              .group("source")
              .help("Read the tests from this revision (default: the head)"));
  cmd.arg(option("change_set", "change-set", "CS")
              .name()
              .group("source")
              .help("Run the tests of a change set (unreviewed: exploration runners, no secrets)"));
  cmd.arg(flag("files", "files")
              .group("source")
              .help("Send the Test and Suite files changed in the working copy (unreviewed: "
                    "exploration runners, no secrets)"));
  cmd.arg(option("runner", "runner", "R").name().help("Only this runner: host name or agent id"));
  cmd.arg(option("label", "ref", "REF").help("A label of the run, such as the commit under test"));
  cmd.arg(option("idempotency_key", "idempotency-key", "K")
              .name()
              .help("The same key within 24 h returns the run it started instead of starting "
                    "another"));
  cmd.arg(option("queue_timeout", "queue-timeout", "D")
              .help("How long a case may wait for a runner (default 10m, at most 1h)"));
  cmd.arg(option("timeout", "timeout", "D")
              .help("Stop waiting after this long (exit 7; the run goes on)"));
  // Refused unless --timeout is also given, since there is no expiry to cancel on without it.
  cmd.arg(flag("cancel_on_timeout", "cancel-on-timeout")
              .requires_arg("timeout")
              .help("Cancel the run when --timeout expires"));
  cmd.arg(option("junit", "junit", "FILE")
              .path()
              .help("Write the JUnit XML here once the run ends (or the wait does)"));
  cmd.arg(option("report", "report", "FILE")
              .path()
              .help("Write the self-contained HTML audit report here once the run ends (or the "
                    "wait does)"));
  cmd.arg(option("out", "out", "DIR")
              .path()
              .help("Download the evidence of the failed tries into DIR/<test>/ "
                    "(DIR/<test>/<case>/ for each case of a test with several cases; no file is "
                    "written twice)"));
  cmd.arg(option("environment", "env", "NAME")
              .name()
              .help("The Environment the cases take their values and runners from (default: the "
                    "Suite's)"));
  cmd.arg(option("params", "param", "K=V")
              .append()
              .help("A parameter's value, above the Suite's and the environment's (repeatable; "
                    "plain parameters outside the browser target)"));
  // The range 0 to 2 fits the u8 width, and the reader takes it back as std::uint8_t, so the width
  // here and the reader's type must change together.
  cmd.arg(option("retries", "retries", "N")
              .integer_range(IntWidth::u8, 0, 2)
              .help("Further tries of a failed case, 0 to 2 (default: the Suite's)"));
  // The upper bound is the largest u32 value, so the whole positive range is accepted and only 0
  // is refused.
  cmd.arg(option("max_parallel", "max-parallel", "N")
              .integer_range(IntWidth::u32, 1, 4294967295)
              .help("At most this many cases at once (default: the Suite's, else no limit)"));
  // The conflict keeps both flags from reaching start_body at once, which sends fail_fast only
  // when one of them is set, with the value of --fail-fast: false when only --no-fail-fast was
  // given.
  cmd.arg(flag("fail_fast", "fail-fast")
              .conflicts_with("no_fail_fast")
              .help("The first case that fails for good cancels the queued ones (default: the "
                    "Suite's)"));
  cmd.arg(flag("no_fail_fast", "no-fail-fast")
              .help("Run every case even when one fails, for a Suite with failFast"));
  // Only the values of evidence_modes are accepted, so start_body can pass the text through as it
  // stands.
  cmd.arg(option("evidence", "evidence", "MODE")
              .possible_values(evidence_modes())
              .help("Raise the evidence of every test whose evidence is not off (`trace` or "
                    "`always`)"));
}

// The braces fill SuiteRunArgs by position, so the readers must stay in the order of its fields;
// two text readers swapped would still compile and would fill each other's fields. Each integer
// reader's type matches its declared width: i64 for revision, u8 for retries, u32 for
// max_parallel.
Parsed<SuiteRunArgs> suite_run_args_from_matches(const Matches& matches) {
  RecordReader r(matches);
  SuiteRunArgs args{r.optional_text("name"),
                    r.texts("tests"),
                    r.optional_integer<std::int64_t>("revision"),
                    r.optional_text("change_set"),
                    r.flag("files"),
                    r.optional_text("runner"),
                    r.optional_text("label"),
                    r.optional_text("idempotency_key"),
                    r.optional_text("queue_timeout"),
                    r.optional_text("timeout"),
                    r.flag("cancel_on_timeout"),
                    r.optional_path("junit"),
                    r.optional_path("report"),
                    r.optional_path("out"),
                    r.optional_text("environment"),
                    r.texts("params"),
                    r.optional_integer<std::uint8_t>("retries"),
                    r.optional_integer<std::uint32_t>("max_parallel"),
                    r.flag("fail_fast"),
                    r.flag("no_fail_fast"),
                    r.optional_text("evidence")};
  return r.finish(std::move(args));
}

}  // namespace ov::cli
