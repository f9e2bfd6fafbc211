// The run-show text, the comparison line, the evidence targets, the runner block, and what
// `suite run` shows while and after it follows a run.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/capture.hpp"
#include "ov/commands/output/suite_printers.hpp"
#include "ov/commands/output/suite_progress.hpp"

namespace ov::suite {
namespace {

using nlohmann::json;
using testing::CapturedContext;

// Fixture behind the golden text: params come out of order so the sorted a=1,b=2 shows,
// max_parallel 2.5 is not a whole number and prints like a missing one ("no limit"), created_at
// carries a fraction and a +02:00 offset that become 08:00:00Z, the zero flaky count is left out
// of the counts line, and the number 3 among new_failures is dropped from the comparison line.
const json rich_run = json::parse(R"({"id": "7f3c", "suite": "nightly", "state": "finished",
  "result": "failed", "environment": "staging", "params": {"b": "2", "a": "1"}, "retries": 1,
  "max_parallel": 2.5, "fail_fast": true, "evidence": "trace",
  "source": {"kind": "files", "revision": 42, "files": ["tests/a.toml", "suites/n.toml"]},
  "trigger": "manual", "requested_by": {"display_name": "Ann"},
  "created_at": "2024-05-01T10:00:00.123+02:00", "finished_at": "2024-05-01T08:05:00Z",
  "counts": {"cases": 2, "passed": 1, "failed": 1, "flaky": 0},
  "cases": [
    {"test": "login", "variant": "chrome", "state": "finished", "result": "failed", "try": 2,
     "runner": {"name": "r1"}, "attempt": 2, "duration_ms": 1234, "test_run": "tr2",
     "message": "element not found",
     "tries": [{"try": 1, "result": "failed", "runner": {"name": "r1"}, "test_run": "tr1",
                "duration_ms": 500, "waiting": {"message": "slow"}}]},
    {"test": "setup-db", "phase": "setup", "state": "running", "result": null, "flaky": true}],
  "excluded": [{"test": "old", "reason": "quarantined"}],
  "compared_with": {"run": "7f3b", "new_failures": ["login", 3], "still_failing": []}})");

// Labels pad to "max parallel:" plus one space, while the files line follows unpadded. The first
// case shows one row per entry in tries and then its current try, and TRY reads "N of M" with M =
// retries + 1 = 2; the row from tries has no attempt and takes its message from waiting.message.
// The setup case gets a "[setup]" prefix, a null result prints "-", a case without a try counts as
// try 1, and the counts line ends with the excluded list's length, 1.
TEST(RunShow, GoldenText) {
  EXPECT_EQ(print_run_show(rich_run),
            "run:          7f3c\n"
            "suite:        nightly\n"
            "state:        finished\n"
            "result:       failed\n"
            "environment:  staging\n"
            "params:       a=1,b=2\n"
            "retries:      1\n"
            "max parallel: no limit\n"
            "fail fast:    yes\n"
            "evidence:     trace\n"
            "source:       files\n"
            "revision:     42\n"
            "ref:          -\n"
            "trigger:      manual\n"
            "by:           Ann\n"
            "created:      2024-05-01T08:00:00Z\n"
            "finished:     2024-05-01T08:05:00Z\n"
            "counts:       2 case(s), 1 passed, 1 failed, 1 excluded\n"
            "files: tests/a.toml,suites/n.toml\n"
            "\n"
            "TEST              STATE     RESULT  TRY     RUNNER  ATTEMPT  MS    RUN  MESSAGE\n"
            "login [chrome]    finished  failed  1 of 2  r1      -        500   tr1  slow\n"
            "login [chrome]    finished  failed  2 of 2  r1      2        1234  tr2  "
            "element not found\n"
            "[setup] setup-db  running   -       1 of 2  -       -        -     -    -\n"
            "excluded: old (quarantined)\n"
            "compared with suite run 7f3b: new failures: login; fixed: -; still failing: -\n");
}

// An empty object prints "-" for every field except max parallel ("no limit"), trigger (which
// falls back to "manual") and counts ("0 case(s)"); with no rows the header cells sit two spaces
// apart.
TEST(RunShow, BareRunAndLines) {
  EXPECT_EQ(print_run_show(json::object()),
            "run:          -\nsuite:        -\nstate:        -\nresult:       -\n"
            "environment:  -\nparams:       -\nretries:      -\nmax parallel: no limit\n"
            "fail fast:    -\nevidence:     -\nsource:       -\nrevision:     -\nref:          -\n"
            "trigger:      manual\nby:           -\ncreated:      -\nfinished:     -\n"
            "counts:       0 case(s)\n\n"
            "TEST  STATE  RESULT  TRY  RUNNER  ATTEMPT  MS  RUN  MESSAGE\n");
  // Without compared_with there is no comparison line at all.
  EXPECT_FALSE(comparison_line(json::object()).has_value());
  // A run id that is not a string prints "-", missing lists print "-", and present lists join with
  // ", ".
  EXPECT_EQ(*comparison_line(json::parse(R"({"compared_with": {"run": 5, "fixed": ["a", "b"]}})")),
            "compared with suite run -: new failures: -; fixed: a, b; still failing: -");
  // Only string elements are kept, empty ones included, so 1 drops out and "" leaves an empty slot
  // between the commas.
  EXPECT_EQ(join_string_list(json{{"k", json::array({1, "x", "", "y"})}}, "k"), "x, , y");
  // A value that is not an array reads as "-".
  EXPECT_EQ(join_string_list(json{{"k", "x"}}, "k"), "-");
  // Zero counts are left out: failed 0 leaves only cases and passed.
  EXPECT_EQ(counts_text(json::parse(R"({"counts": {"cases": 3, "passed": 3, "failed": 0}})")),
            "3 case(s), 3 passed");
}

// A try that ended passed or cancelled gives no target, and neither does a try without test_run;
// failed, error and unknown do. pay yields two targets, so each gets a try-N folder, while login
// yields one and gets none. A missing test name, "../../etc" and "a/b" all land under "case".
TEST(Evidence, TargetsPerCase) {
  const json run = json::parse(R"({"cases": [
    {"test": "login", "result": "passed", "try": 2,
     "tries": [{"try": 1, "result": "failed", "test_run": "a1"}]},
    {"test": "pay", "result": "error", "try": 2, "test_run": "b2",
     "tries": [{"try": 1, "result": "unknown", "test_run": "b1"}]},
    {"result": "failed", "test_run": "c1"},
    {"test": "../../etc", "result": "failed", "test_run": "d1"},
    {"test": "a/b", "result": "failed", "test_run": "e1"},
    {"test": "skip", "result": "failed", "tries": [{"result": "failed"}, {"result": "passed",
      "test_run": "x"}, {"result": "cancelled", "test_run": "y"}]}]})");
  const auto none = std::nullopt;
  // The three cases without a usable test name share "case": each gets its own below it.
  EXPECT_EQ(evidence_targets(run),
            (std::vector<EvidenceTarget>{{"login", none, none, "a1"},
                                         {"pay", none, "try-1", "b1"},
                                         {"pay", none, "try-2", "b2"},
                                         {"case", "case-1", none, "c1"},
                                         {"case", "case-2", none, "d1"},
                                         {"case", "case-3", none, "e1"}}));
  // A run without cases has no targets.
  EXPECT_TRUE(evidence_targets(json::object()).empty());
}

// Several cases of one test get a folder each, named from their case value, while login's only
// case gets none even though it carries a case. Case c passed without test_run and adds nothing,
// and for case b the entry from tries comes before the current test_run.
TEST(Evidence, CasesOfOneTestGetADirectoryEach) {
  const json run = json::parse(R"({"cases": [
    {"test": "checkout", "case": "a", "result": "failed", "test_run": "r1"},
    {"test": "checkout", "case": "b", "result": "failed", "test_run": "r2",
     "tries": [{"try": 1, "result": "failed", "test_run": "r3"}]},
    {"test": "checkout", "variant": "chrome", "case": "c", "result": "passed"},
    {"test": "login", "case": "only", "result": "failed", "test_run": "r4"}]})");
  const auto none = std::nullopt;
  EXPECT_EQ(evidence_targets(run),
            (std::vector<EvidenceTarget>{{"checkout", "a", none, "r1"},
                                         {"checkout", "b", "try-1", "r3"},
                                         {"checkout", "b", "try-1", "r2"},
                                         {"login", none, none, "r4"}}));
}

// A non-empty string variant is used before case, otherwise the case string. Each byte outside the
// kept set becomes "_": "=" and ", " turn "browser=chrome, locale=de" into
// "browser_chrome__locale_de", the two bytes of "é" give "__", and dots stay, so "../../etc" is
// ".._.._etc". Names are cut to 64 bytes.
TEST(Evidence, CaseNamesBecomeOnePlainPathSegment) {
  using namespace std::string_literals;
  const struct {
    json c;
    std::string dir;
  } cases[] = {
      {{{"case", "a"}}, "a"},
      {{{"variant", "chrome"}, {"case", "a"}}, "chrome"},
      {{{"variant", ""}, {"case", "a"}}, "a"},
      {{{"variant", 7}, {"case", "a"}}, "a"},
      {{{"case", "browser=chrome, locale=de"}}, "browser_chrome__locale_de"},
      {{{"case", "../../etc"}}, ".._.._etc"},
      {{{"case", "a/b\\c"}}, "a_b_c"},
      {{{"case", "x\0y"s}}, "x_y"},
      {{{"case", "caf\u00e9"}}, "caf__"},
      {{{"case", std::string(300, 'z')}}, std::string(64, 'z')},
      // No name that can be a directory: the case's place among its test's cases.
      {{{"case", ".."}}, "case-3"},
      {{{"case", "."}}, "case-3"},
      {{{"case", ""}}, "case-3"},
      {{{"case", 7}}, "case-3"},
      {json::object(), "case-3"},
      {"not an object", "case-3"},
  };
  // Every row passes place 3, which the fallback rows show as "case-3".
  for (const auto& c : cases) EXPECT_EQ(case_directory_name(c.c, 3), c.dir) << c.c.dump();
}

}  // namespace
}  // namespace ov::suite

namespace ov::runner {
namespace {

using nlohmann::json;

// The test api line adds too_old after a colon, health adds its message, and labels sort by key
// with a non-string value left empty (c=). A slot total of 2.0 is not a whole number, so the whole
// cases slot prints "-". The screen shows 100 % with no scale given, the drain time loses its
// fraction, and explore.desktop widens explores to desktop apps.
TEST(RunnerShow, FullBlock) {
  const json r = json::parse(R"({"host_name": "web-1", "id": "ag1", "version": "2.1",
    "health": "degraded", "health_message": "disk", "labels": {"b": "2", "a": "1", "c": 3},
    "drain": {"state": "draining", "since": "2024-05-01T00:00:00.9Z", "reason": "upgrade"},
    "quarantined": true, "quarantine_reason": "flaky host",
    "runner": {"online": true, "test_api": 3, "too_old": "needs 4",
      "browser": {"product": "chromium", "available": false, "message": "crashed"},
      "load": {"monitors": {"busy": 1, "total": 2}, "cases": {"busy": 2, "total": 2.0},
               "sessions": {"busy": 0, "total": 1}},
      "desktop": {"enabled": true, "state": "busy", "holder": {"kind": "trial"},
                  "message": "locked", "user": "ann", "session": 2,
                  "screen": {"width": 1920, "height": 1080}, "reconnected_at": "2024-05-01T01:00:00Z"},
      "untrusted_desktop": true, "untrusted_desktop_since": "2024-04-01T00:00:00Z",
      "explore": {"desktop": true}, "paired": true}})");
  EXPECT_EQ(show_block(r),
            "host:         web-1\n"
            "id:           ag1\n"
            "version:      2.1\n"
            "test api:     3: needs 4\n"
            "online:       yes\n"
            "health:       degraded: disk\n"
            "browser:      chromium, not available: crashed\n"
            "slots:        monitors 1/2, cases -, sessions 0/1\n"
            "desktop:      busy (trial run of ): locked\n"
            "desktop user: ann, session 2\n"
            "screen:       1920x1080 at 100 %\n"
            "reconnected:  2024-05-01T01:00:00Z\n"
            "trust:        untrusted since 2024-04-01T00:00:00Z: desktop tests get only Secrets "
            "with allowInUnreviewed\n"
            "explores:     browser and desktop apps\n"
            "paired:       yes\n"
            "drain:        draining since 2024-05-01T00:00:00Z: upgrade; holds 0 case(s) or "
            "session(s)\n"
            "quarantined:  flaky host\n"
            "labels:       a=1,b=2,c=\n");
}

// Without a runner object the key column is only as wide as the longest label present ("explores:"
// and "test api:", 9 bytes), online reads "no" plus last_seen_at, each slot prints "-", and
// explores and drain read "no".
TEST(RunnerShow, WithoutRunnerObject) {
  EXPECT_EQ(show_block(json{{"last_seen_at", "2024-05-01T00:00:00Z"}}),
            "host:     -\nid:       -\nversion:  -\ntest api: -\n"
            "online:   no, seen 2024-05-01T00:00:00Z\nhealth:   -\nbrowser:  -\n"
            "slots:    monitors -, cases -, sessions -\nexplores: no\ndrain:    no\nlabels:   -\n");
  // The administrator's desktop; a browser without name parts; a screen without height.
  const json admin = json::parse(R"({"runner": {"admin_desktop": true,
    "browser": {"available": true}, "explore": {},
    "desktop": {"enabled": true, "available": true, "screen": {"width": 10}}}})");
  // An available browser without a product reads "none found", an enabled and available desktop
  // reads "available", an empty explore object means browser only, and a screen without height
  // prints no screen line.
  const std::string block = show_block(admin);
  EXPECT_NE(block.find("browser:      none found\n"), std::string::npos) << block;
  EXPECT_NE(block.find("desktop:      available\n"), std::string::npos) << block;
  EXPECT_NE(block.find("trust:        administrator's desktop: receives no secrets\n"),
            std::string::npos)
      << block;
  EXPECT_NE(block.find("explores:     browser\n"), std::string::npos) << block;
  EXPECT_EQ(block.find("screen:"), std::string::npos) << block;
}

}  // namespace
}  // namespace ov::runner

namespace ov::suite {
namespace {

using nlohmann::json;
using testing::CapturedContext;

// Fixture of a running run with retries 2, so each case has up to 3 tries; no case has ended yet.
json running_run() {
  return json::parse(R"({"id": "r1", "state": "running", "retries": 2, "cases": [
    {"test": "login", "variant": "chrome", "state": "running", "try": 1},
    {"test": "a", "state": "queued"}]})");
}

// The first width is the 14 characters of "login [chrome]" and the third fits "1 of 3"; an empty
// object gives one column fewer and TEST's own width of 4.
TEST(Progress, WidthsAndHeaderOnce) {
  EXPECT_EQ(progress_widths(running_run()), (std::vector<std::size_t>{14, 14, 6, 6, 8, 7}));
  EXPECT_EQ(progress_widths(json::object()), (std::vector<std::size_t>{4, 14, 6, 8, 7}));
  json big = running_run();
  big["retries"] = 9;
  EXPECT_EQ(progress_widths(big)[2], 8u);  // "10 of 10"
  ShownSet shown;
  // Nothing ended yet: no header either.
  EXPECT_EQ(progress_text(running_run(), shown, progress_widths(running_run())), "");
  EXPECT_TRUE(shown.empty());
}

// A failed try is reported once as a free-form retry line, and the header comes before the first
// line printed; shown remembers what was printed, so the same run again gives nothing.
TEST(Progress, RetriesThenFinishedLineEachOnce) {
  json run = running_run();
  const auto widths = progress_widths(run);
  ShownSet shown;
  run["cases"][0]["try"] = 2;
  run["cases"][0]["tries"] = json::parse(
      R"([{"try": 1, "result": "failed", "message": "element not found"}])");
  EXPECT_EQ(progress_text(run, shown, widths),
            "TEST            RESULT          TRY     RUNNER  DURATION  MESSAGE\n"
            "login [chrome] failed (try 1 of 3), retrying: element not found\n");
  EXPECT_EQ(progress_text(run, shown, widths), "");
  run["cases"][0]["try"] = 3;
  run["cases"][0]["tries"].push_back(json::parse(R"({"try": 2, "result": "error"})"));
  run["cases"][0].update(json::parse(
      R"({"state": "finished", "result": "passed", "flaky": true, "duration_ms": 1500})"));
  run["cases"][1] = json::parse(
      R"({"test": "a-very-long-test-name", "state": "finished", "result": "passed"})");
  // The second retry has no message, so nothing follows "retrying". The finished row shows passed
  // (flaky), try 3 of 3 and 1500 ms as 1.5s; a name wider than its column pushes the rest right by
  // two spaces, and case a without a try reads 1 of 3.
  EXPECT_EQ(progress_text(run, shown, widths),
            "login [chrome] error (try 2 of 3), retrying\n"
            "login [chrome]  passed (flaky)  3 of 3  -       1.5s      -\n"
            "a-very-long-test-name  passed          1 of 3  -       -         -\n");
  EXPECT_EQ(progress_text(run, shown, widths), "");
  // A line reads the same with its widths alone.
  EXPECT_EQ(aligned_line(std::vector<std::string>{"a", "b", "c"}, std::vector<std::size_t>{3}),
            "a    b  c\n");
}

// Queue waits fold into one count note that takes the first message ("2 cases busy"). A runners
// wait shows its message, while d with only a ready runner and no message gives nothing. A claimed
// wait shows only with a runner_note, the hook wait shows its message, and a wait without reason
// gives nothing.
TEST(Progress, WaitingNotes) {
  const json run = json::parse(R"({"cases": [
    {"test": "a", "waiting": {"reason": "queue", "message": "busy"}},
    {"test": "b", "waiting": {"reason": "queue", "message": "other"}},
    {"test": "c", "waiting": {"reason": "runners", "message": "no runner",
      "runners": [{"runner": {"name": "r1"}, "state": "offline"}, {"state": "draining"}]}},
    {"test": "d", "waiting": {"reason": "runners",
      "runners": [{"runner": {"name": "r1"}, "state": "ready"}]}},
    {"test": "e", "waiting": {"reason": "claimed", "message": "m"}},
    {"test": "f", "runner_note": "starting", "waiting": {"reason": "claimed", "message": "m"}},
    {"test": "g", "waiting": {"reason": "hook", "message": "setup runs"}},
    {"test": "h", "waiting": {"message": "no reason"}}]})");
  ShownSet shown;
  EXPECT_EQ(waiting_notes(run, shown),
            (std::vector<std::string>{"2 cases busy", "c: no runner", "f: m", "g: setup runs"}));
  // Notes already in shown are not repeated.
  EXPECT_TRUE(waiting_notes(run, shown).empty());
  // The same reason comes again only when its note changes.
  json changed = run;
  changed["cases"][0]["waiting"]["message"] = "still busy";
  changed["cases"][2]["waiting"]["runners"][0]["state"] = "busy";
  changed["cases"][5]["runner_note"] = "pulling image";
  // A changed runner state or runner_note brings c and f back, while a changed queue message alone
  // does not bring back the count note.
  EXPECT_EQ(waiting_notes(changed, shown), (std::vector<std::string>{"c: no runner", "f: m"}));
}

// Without progress, the end output lists each case, then excluded cases, written files, the
// comparison line and a summary naming result, run, suite and revision; all of it goes out in one
// write.
TEST(EndOutput, TableModeWithAndWithoutProgress) {
  const json run = json::parse(R"({"id": "r1", "suite": "s", "state": "finished",
    "result": "passed", "source": {"kind": "revision", "revision": 3},
    "counts": {"cases": 1, "passed": 1}, "cases": [{"test": "a", "result": "passed"}],
    "excluded": [{"test": "b", "reason": "r"}], "compared_with": {"run": "r0"}})");
  const std::vector<std::filesystem::path> evidence = {"/w/out/a/trace.json"};
  CapturedContext quiet;
  ASSERT_TRUE(print_run_result(quiet.ctx, run, false, std::filesystem::path("/w/j.xml"),
                               std::nullopt, evidence));
  EXPECT_EQ(quiet.out,
            "TEST  RESULT  RUNNER  DURATION  MESSAGE\n"
            "a     passed  -       -         -\n"
            "excluded: b (r)\n"
            "wrote /w/j.xml\n"
            "wrote /w/out/a/trace.json\n"
            "compared with suite run r0: new failures: -; fixed: -; still failing: -\n"
            "passed suite run r1 (suite s, r3): 1 case(s), 1 passed, 1 excluded\n");
  EXPECT_EQ(quiet.out_writes(), 1);
  CapturedContext shown;
  // With progress already shown, the table is left out and output begins at the excluded line.
  ASSERT_TRUE(print_run_result(shown.ctx, run, true, std::nullopt, std::nullopt, {}));
  EXPECT_EQ(shown.out.substr(0, 16), "excluded: b (r)\n");
}

// In JSON mode the run goes to standard output as indented JSON and the summary to standard error,
// with fallbacks for missing fields.
TEST(EndOutput, JsonModeAddsFilesAndSummaryGoesToStandardError) {
  const json run = json{{"id", "r1"}, {"junit_file", "old"}};
  CapturedContext c(true);
  ASSERT_TRUE(print_run_result(c.ctx, run, false, std::nullopt, std::nullopt, {}));
  EXPECT_EQ(c.out, "{\n  \"id\": \"r1\",\n  \"junit_file\": \"old\"\n}\n");
  EXPECT_EQ(c.err, "- suite run r1 (tests, r-, - (unreviewed)): 0 case(s)\n");
  CapturedContext files(true);
  const std::vector<std::filesystem::path> evidence = {"e/1.png"};
  // Given paths replace junit_file and add report_file and evidence_files to the printed object.
  ASSERT_TRUE(print_run_result(files.ctx, run, false, std::filesystem::path("j.xml"),
                               std::filesystem::path("r.html"), evidence));
  EXPECT_EQ(json::parse(files.out), json::parse(R"({"id": "r1", "junit_file": "j.xml",
    "report_file": "r.html", "evidence_files": ["e/1.png"]})"));
  // With the capture's second flag set, print_run_result reports false and nothing reaches
  // standard error.
  CapturedContext broken(true, true);
  EXPECT_FALSE(print_run_result(broken.ctx, run, false, std::nullopt, std::nullopt, {}));
  EXPECT_EQ(broken.err, "");
}

// A valid value gives its seconds; a bad one gives an error starting with the option and the
// quoted value, where an inner quote is escaped with a backslash.
TEST(DurationOption, ValueOrQuotedError) {
  EXPECT_EQ(parse_duration_option("--timeout", "90s")->seconds, 90u);
  const auto bad = parse_duration_option("--timeout", "abc");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with("--timeout \"abc\": ")) << bad.error().message();
  EXPECT_TRUE(parse_duration_option("--timeout", "a\"b")
                  .error()
                  .message()
                  .starts_with(R"(--timeout "a\"b": )"));
}

}  // namespace
}  // namespace ov::suite
