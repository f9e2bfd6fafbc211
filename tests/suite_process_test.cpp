// `suite run` as the built program against the fake platform: the start request, the long
// polls and the waits they ask for, the exit codes of the results, time-outs, Ctrl-C during a
// poll and during a download, and the working-copy files of --files.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ov/core/file_io.hpp"
#include "platform_process.hpp"
#include "terminal_runner.hpp"
#include "workcopy_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ov::test::ProcessResult;
using ov::testing::Answer;
using ov::testing::json_answer;
using ov::testing::RecordedRequest;

// Fixture for `suite run` against the fake platform. Its helpers register answers for run sr1 and
// read back what the process sent, so each test sets its answers first and then calls run.
class SuiteRunProcess : public ov::testing::PlatformProcessTest {
 protected:
  // The start answer (201) of run sr1 with these members.
  void started(const std::string& members, int status = 201) {
    // Registers a fixed start answer. With status 200 instead of 201, the command reports that the
    // idempotency key had already started the run (see StartBodyReplayLineAndNoWait).
    platform_.on("POST", "/api/v1/suite-runs",
                 json_answer(R"({"id": "sr1", )" + members + "}", status));
  }
  // Queues poll answers for sr1, served one per GET in the order given.
  void polls(std::vector<Answer> answers) {
    platform_.queue("GET", "/api/v1/suite-runs/sr1", std::move(answers));
  }
  // Method and target of every recorded request, used to check which requests were made and what
  // wait each poll asked for.
  std::vector<std::string> targets() const {
    return ov::testing::request_lines(platform_.requests());
  }
  // Parses the body of the first start POST. A test with no such request fails here and gets null
  // to compare against.
  json start_body() const {
    for (const auto& r : platform_.requests())
      if (r.method == "POST" && r.target == "/api/v1/suite-runs") return json::parse(r.body);
    ADD_FAILURE() << "no start request";
    return nullptr;
  }
};

// A finished, passed run of suite smoke from revision 9, with one case of 1200 ms. The terminal
// test expects it printed as "r9" and "1.2s".
const std::string finished_passed =
    R"({"id": "sr1", "suite": "smoke", "state": "finished", "result": "passed",
        "source": {"kind": "revision", "revision": 9}, "counts": {"cases": 1, "passed": 1},
        "cases": [{"test": "login", "state": "finished", "result": "passed",
                   "duration_ms": 1200}]})";

// Maps each result value to the exit code the process must end with: failed is 4, error 5,
// cancelled 6 and a null result 7. A result spelled in another case, "Passed", also gives 5, like
// error.
TEST_F(SuiteRunProcess, ExitCodeOfEachResult) {
  const std::pair<std::string, int> cases[] = {
      {R"("result": "passed")", 0},  {R"("result": "failed")", 4},
      {R"("result": "error")", 5},   {R"("result": "Passed")", 5},
      {R"("result": "cancelled")", 6}, {R"("result": null)", 7},
  };
  // Every round re-registers the start answer and queues one finished poll, so each run makes one
  // POST and one poll.
  for (const auto& [result, code] : cases) {
    started(R"("state": "running")");
    polls({json_answer(R"({"id": "sr1", "state": "finished", )" + result + "}")});
    const auto r = run({"suite", "run", "smoke"});
    EXPECT_EQ(r.exit_code, code) << result << "\n" << r.err;
    EXPECT_NE(r.out.find(" suite run sr1 ("), std::string::npos) << r.out;
  }
  // Without a terminal every poll asks for 60 seconds.
  EXPECT_EQ(targets().back(), "GET /api/v1/suite-runs/sr1?wait=60s");
}

TEST_F(SuiteRunProcess, StartBodyReplayLineAndNoWait) {
  // Status 200 rather than 201 marks the replay of an earlier start, which the command announces
  // on stderr before following the run.
  started(R"("state": "queued", "counts": {"cases": 3})", 200);
  // --no-wait ends the command after the start answer, so no poll is queued and none is made.
  auto r = run({"--no-wait", "suite", "run", "--test", "login*", "--test", "pay",
                "--change-set", "CS-CS-12", "--param", "b=2", "--param", "a=1", "--retries", "0",
                "--no-fail-fast", "--queue-timeout", "3h"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "the idempotency key started suite run sr1 before; following it\n");
  EXPECT_EQ(r.out, "run:   sr1\nstate: queued\ncases: 3\n\norvellectl suite run-show sr1\n");
  // Both --test values are kept in order, the --param pairs become a string map and --no-fail-fast
  // is sent as fail_fast false. JSON object comparison does not depend on key order, so only the
  // map's content is checked here.
  EXPECT_EQ(start_body(), json::parse(R"({"tests": ["login*", "pay"],
    "source": {"change_set": "12"}, "params": {"a": "1", "b": "2"}, "retries": 0,
    "fail_fast": false, "queue_timeout": "3h"})"));
  // take_requests also clears the record, so the next start_body reads the second run's POST.
  const auto post = take_requests().at(0);
  EXPECT_EQ(post.header("content-type"), "application/json");
  EXPECT_TRUE(post.header("idempotency-key").has_value());

  // The equals form keeps -4 as the value of --revision rather than an option. It is sent as a
  // signed revision, and no other field is added to the body.
  r = run({"--output", "json", "--no-wait", "suite", "run", "smoke", "--revision=-4"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "the idempotency key started suite run sr1 before; following it\n");
  // In JSON output the start answer is printed as served, while the replay note still goes to
  // stderr.
  EXPECT_EQ(json::parse(r.out), json::parse(R"({"id": "sr1", "state": "queued",
    "counts": {"cases": 3}})"));
  EXPECT_EQ(start_body(), json::parse(R"({"suite": "smoke", "source": {"revision": -4}})"));

  // A malformed parameter ends the command before anything is sent.
  take_requests();
  // Exit 1 with no request sent: parsing --param fails before the start POST.
  r = run({"suite", "run", "smoke", "--param", "novalue"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("expected KEY=VALUE"), std::string::npos) << r.err;
  EXPECT_TRUE(take_requests().empty());
}

TEST_F(SuiteRunProcess, TimeoutsWithAndWithoutCancel) {
  started(R"("state": "running")");
  // The JUnit file is still fetched even though the run is left running at the time-out.
  platform_.on("GET", "/api/v1/suite-runs/sr1/junit", Answer{200, {}, "<testsuites/>"});
  // A time-out of 0s ends the wait before any poll, as the request list below shows: only the
  // start and the JUnit download.
  auto r = run({"suite", "run", "smoke", "--timeout", "0s", "--junit", "out/junit.xml"});
  EXPECT_EQ(r.exit_code, 7) << r.err;
  EXPECT_EQ(r.err,
            "suite run sr1 still running after 0s; it goes on:\n"
            "  orvellectl suite run-show sr1\n  orvellectl suite cancel sr1\n");
  // The relative --junit path is resolved against the working directory, and its missing folder
  // out is created.
  EXPECT_EQ(ov::lib::read_file(work() / "out/junit.xml").value_or(""), "<testsuites/>");
  EXPECT_NE(r.out.find("wrote " + (work() / "out/junit.xml").string() + "\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(targets(), (std::vector<std::string>{"POST /api/v1/suite-runs",
                                                 "GET /api/v1/suite-runs/sr1/junit"}));

  take_requests();
  platform_.on("POST", "/api/v1/suite-runs/sr1/cancel",
               json_answer(R"({"id": "sr1", "state": "cancelling"})"));
  // With --cancel-on-timeout the command posts a cancel and reports the cancelling state. It still
  // exits 7 and still prints how to follow or cancel the run.
  r = run({"suite", "run", "smoke", "--timeout", "0s", "--cancel-on-timeout"});
  EXPECT_EQ(r.exit_code, 7) << r.err;
  EXPECT_EQ(r.err,
            "cancelled suite run sr1 at the timeout\n"
            "suite run sr1 still cancelling after 0s; it goes on:\n"
            "  orvellectl suite run-show sr1\n  orvellectl suite cancel sr1\n");
  const auto requests = take_requests();
  // Two requests: the start and the cancel, with no poll between them; the cancel body is an empty
  // JSON object.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, "/api/v1/suite-runs/sr1/cancel");
  EXPECT_EQ(requests[1].body, "{}");

  // An unparseable duration is rejected with exit 1 before the start request is sent.
  r = run({"suite", "run", "smoke", "--timeout", "5x"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.starts_with("error: --timeout \"5x\": ")) << r.err;
  EXPECT_TRUE(take_requests().empty());
}

// Runs the binary on a terminal: progress lines appear, newlines come back as CR LF and polls ask
// for 5 seconds instead of 60.
TEST_F(SuiteRunProcess, ProgressOnATerminal) {
  // The queued case's waiting message is expected as "login: all runners busy" on its own line.
  started(R"("state": "queued", "counts": {"cases": 1}, "cases": [{"test": "login",
      "waiting": {"reason": "capacity", "message": "all runners busy"}}])");
  polls({json_answer(finished_passed)});
  const auto t = ov::test::run_in_terminal(ORVELLECTL_BIN, options({"suite", "run", "smoke"}), {});
  EXPECT_EQ(t.exit_code, 0) << t.shown;
  for (const std::string& line : std::vector<std::string>{
           "suite run sr1: 1 case(s), waiting\r\n",
        "follow it at " + platform_.url() + "/suite-runs/sr1\r\n", "login: all runners busy\r\n",
        "TEST   RESULT          RUNNER  DURATION  MESSAGE\r\n",
        "login  passed          -       1.2s      -\r\n",
        "passed suite run sr1 (suite smoke, r9): 1 case(s), 1 passed\r\n"})
    EXPECT_NE(t.shown.find(line), std::string::npos) << line << "\n" << t.shown;
  EXPECT_EQ(targets().back(), "GET /api/v1/suite-runs/sr1?wait=5s");
}

TEST_F(SuiteRunProcess, CtrlCDuringAHeldPollEndsWithoutFilesOrCancel) {
  started(R"("state": "running")");
  // The poll answer is held for 3 seconds so that the interrupt lands while the long poll is open.
  polls({Answer{200, {{"content-type", "application/json"}}, finished_passed,
                std::chrono::milliseconds(3000)}});
  auto o = options({"suite", "run", "smoke", "--junit", "junit.xml"});
  // The interrupt fires once a poll request reaches the fake platform (the target with a query
  // after sr1), not on the start POST.
  o.interrupt_when = ov::testing::once_requested(platform_, "GET", "/api/v1/suite-runs/sr1?");
  const auto r = ov::test::run_process(ORVELLECTL_BIN, o);
  // Exit 130 with no terminating signal means the process handled Ctrl-C and exited by itself. It
  // printed how to go on, wrote no JUnit file and sent no cancel.
  EXPECT_EQ(r.exit_code, 130) << r.err;
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.err,
            "interrupted; suite run sr1 goes on:\n"
            "  orvellectl suite run-show sr1\n  orvellectl suite cancel sr1\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(work() / "junit.xml"));
  for (const auto& t : targets()) EXPECT_EQ(t.find("/cancel"), std::string::npos) << t;
}

TEST_F(SuiteRunProcess, CtrlCDuringTheJunitDownloadEndsTheProcess) {
  // The start answer is already finished, so no poll is made and the next request is the JUnit
  // download.
  platform_.on("POST", "/api/v1/suite-runs", json_answer(finished_passed, 201));
  platform_.on("GET", "/api/v1/suite-runs/sr1/junit",
               Answer{200, {}, "<testsuites/>", std::chrono::milliseconds(3000)});
  auto o = options({"suite", "run", "smoke", "--junit", "junit.xml"});
  // Ctrl-C while the download is held: unlike during a poll, the process dies by SIGINT, prints no
  // interrupted note and leaves no file.
  o.interrupt_when = ov::testing::once_requested(platform_, "GET", "/api/v1/suite-runs/sr1/junit");
  const auto r = ov::test::run_process(ORVELLECTL_BIN, o);
  EXPECT_EQ(r.signal, SIGINT) << r.err;
  EXPECT_EQ(r.err.find("interrupted"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(work() / "junit.xml"));
}

TEST_F(SuiteRunProcess, FinishedRunWritesItsFiles) {
  platform_.on("POST", "/api/v1/suite-runs", json_answer(finished_passed, 201));
  platform_.on("GET", "/api/v1/suite-runs/sr1/junit", Answer{200, {}, "<testsuites/>"});
  platform_.on("GET", "/api/v1/suite-runs/sr1/report", Answer{200, {}, "<html></html>"});
  // A link at the JUnit name the user typed is followed: its target is written, the link kept.
  std::ofstream(work() / "latest.xml") << "older";
  fs::create_symlink(work() / "latest.xml", work() / "junit.xml");
  // The run has no failed case, so --out evidence writes nothing: no evidence folder and no
  // evidence_files member.
  auto r = run({"--output", "json", "suite", "run", "smoke", "--junit", "junit.xml", "--report",
                "r/report.html", "--out", "evidence"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(work() / "junit.xml"));
  EXPECT_EQ(ov::lib::read_file(work() / "latest.xml").value_or(""), "<testsuites/>");
  EXPECT_EQ(ov::lib::read_file(work() / "r/report.html").value_or(""), "<html></html>");
  // In JSON mode stdout holds only the record with the file paths; the one-line summary goes to
  // stderr.
  const json printed = json::parse(r.out);
  // The reported JUnit path is the link the user named, not its target latest.xml.
  EXPECT_EQ(printed["junit_file"], (work() / "junit.xml").string());
  EXPECT_EQ(printed["report_file"], (work() / "r/report.html").string());
  EXPECT_FALSE(printed.contains("evidence_files"));
  EXPECT_EQ(r.err, "passed suite run sr1 (suite smoke, r9): 1 case(s), 1 passed\n");
  EXPECT_FALSE(fs::exists(work() / "evidence"));
}

// A web page in the API's place is no JUnit XML: the command fails naming the request, the
// user's file keeps its bytes and no file is made. The audit report and evidence are web pages
// of their own, written as served.
TEST_F(SuiteRunProcess, AWebPageIsNoJunitFileButAReportOrEvidenceIsOne) {
  // A failed run whose one case names test run t1, which the evidence part below looks up.
  platform_.on("POST", "/api/v1/suite-runs", json_answer(R"({"id": "sr1", "suite": "smoke",
      "state": "finished", "result": "failed", "counts": {"cases": 1, "failed": 1},
      "cases": [{"test": "login", "state": "finished", "result": "failed",
                 "test_run": "t1"}]})",
                                                         201));
  // A 200 HTML page at the JUnit address, such as a sign-in page served in the API's place.
  const Answer page{200, {{"content-type", "text/html; charset=utf-8"}}, "<html>Sign in</html>"};
  platform_.on("GET", "/api/v1/suite-runs/sr1/junit", page);
  std::ofstream(work() / "junit.xml") << "<testsuites tests=\"3\"/>";
  // Sorted relative paths of everything under the work folder, so any temporary or new file left
  // behind shows up as a difference.
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(work())) {
      names.push_back(entry.path().lexically_relative(work()));
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = listing();
  // Runs once over an existing file and once over a name with no file. In both, the command fails
  // with exit 1 and leaves the tree as it was.
  for (const char* junit : {"junit.xml", "new.xml"}) {
    const auto r = run({"suite", "run", "smoke", "--junit", junit});
    EXPECT_EQ(r.exit_code, 1) << junit << ": " << r.err;
    EXPECT_NE(r.err.find("error: GET /api/v1/suite-runs/sr1/junit: the answer (200, text/html; "
                         "charset=utf-8) is a web page: \"<html>Sign in</html>\"; " +
                         platform_.url() + " may be a web page rather than the API's address\n"),
              std::string::npos)
        << junit << ": " << r.err;
    // The existing junit.xml keeps its three-test content after both failures.
    EXPECT_EQ(ov::lib::read_file(work() / "junit.xml").value_or(""), "<testsuites tests=\"3\"/>");
    EXPECT_EQ(listing(), before) << junit;
  }

  const std::string report = "<!DOCTYPE html><html>audit</html>";
  const std::string snapshot = "<html>what the test saw</html>";
  platform_.on("GET", "/api/v1/suite-runs/sr1/report",
               Answer{200, {{"content-type", "text/html"}}, report});
  platform_.on("GET", "/api/v1/test-runs/t1",
               json_answer(R"({"evidence": [{"idx": 0, "kind": "snapshot", "media_type":
                 "text/html"}]})"));
  platform_.on("GET", "/api/v1/test-runs/t1/evidence/0",
               Answer{200, {{"content-type", "text/html"}}, snapshot});
  // Report and evidence are accepted as HTML, and the failed result gives exit 4.
  const auto r = run({"suite", "run", "smoke", "--report", "report.html", "--out", "ev"});
  EXPECT_EQ(r.exit_code, 4) << r.err;
  EXPECT_EQ(ov::lib::read_file(work() / "report.html").value_or(""), report);
  // Evidence goes under the test name as index-kind plus an extension from the media type: idx 0,
  // kind snapshot and text/html give 0-snapshot.html.
  EXPECT_EQ(ov::lib::read_file(work() / "ev/login/0-snapshot.html").value_or(""), snapshot);
}

TEST_F(SuiteRunProcess, EvidenceOfEveryTryIsKeptWhereItsLineSays) {
  // Two cases of one test (a matrix), two tries of one number, two items of one index and kind.
  platform_.on("POST", "/api/v1/suite-runs", json_answer(R"({"id": "sr1", "suite": "s1",
      "state": "finished", "result": "failed", "counts": {"cases": 4, "failed": 4},
      "cases": [
        {"test": "checkout", "case": "a", "state": "finished", "result": "failed",
         "test_run": "ta"},
        {"test": "checkout", "case": "b", "state": "finished", "result": "failed",
         "test_run": "tb"},
        {"test": "pay", "state": "finished", "result": "failed", "try": 1, "test_run": "p2",
         "tries": [{"try": 1, "result": "failed", "test_run": "p1"}]},
        {"test": "login", "state": "finished", "result": "failed", "test_run": "l1"}]})",
                                                         201));
  const std::string shot = R"({"idx": 0, "kind": "screenshot", "media_type": "image/png"})";
  // Each test run id gets one screenshot whose bytes name the id, so every file can be traced back
  // to its run.
  for (const char* id : {"ta", "tb", "p1", "p2"}) {
    platform_.on("GET", std::string("/api/v1/test-runs/") + id,
                 json_answer(R"({"evidence": [)" + shot + "]}"));
    platform_.on("GET", std::string("/api/v1/test-runs/") + id + "/evidence/0",
                 Answer{200, {}, std::string("bytes of ") + id});
  }
  platform_.on("GET", "/api/v1/test-runs/l1",
               json_answer(R"({"evidence": [)" + shot + "," + shot + "]}"));
  // The two items of l1 share idx 0 and kind, so both requests for evidence/0 are served from this
  // queue in turn.
  platform_.queue("GET", "/api/v1/test-runs/l1/evidence/0",
                  {Answer{200, {}, "bytes of l1 first"}, Answer{200, {}, "bytes of l1 second"}});

  auto r = run({"suite", "run", "s1", "--out", "ev"});
  ASSERT_EQ(r.exit_code, 4) << r.err;
  const fs::path ev = work() / "ev";
  // Each matrix case gets its own folder under the test. The earlier try of pay goes to try-1 and
  // the current one, also numbered 1, to try-1-2. The second l1 item gets -2 before its extension.
  const std::vector<std::pair<fs::path, std::string>> expected = {
      {ev / "checkout/a/0-screenshot.png", "bytes of ta"},
      {ev / "checkout/b/0-screenshot.png", "bytes of tb"},
      {ev / "pay/try-1/0-screenshot.png", "bytes of p1"},
      {ev / "pay/try-1-2/0-screenshot.png", "bytes of p2"},
      {ev / "login/0-screenshot.png", "bytes of l1 first"},
      {ev / "login/0-screenshot-2.png", "bytes of l1 second"},
  };
  std::string lines;
  for (const auto& [path, bytes] : expected) {
    lines += "wrote " + path.string() + "\n";
    EXPECT_EQ(ov::lib::read_file(path).value_or("(missing)"), bytes) << path;
  }
  // The wrote lines follow the results table in this order, starting right after its last row,
  // login.
  EXPECT_NE(r.out.find("login     failed  -       -         -\n" + lines), std::string::npos)
      << r.out;
  std::size_t files = 0;
  // Counting regular files checks that nothing was written beyond the six expected files.
  for (const auto& entry : fs::recursive_directory_iterator(ev)) files += entry.is_regular_file();
  EXPECT_EQ(files, expected.size());
}

// --- --files ---

class SuiteFilesProcess : public ov::testing::WorkcopyFixture {
 protected:
  // TOML text of an object with the given kind and name, owner team and the spec text appended.
  static std::string object(const std::string& kind, const std::string& name,
                            const std::string& spec) {
    return "apiVersion = \"v1\"\nkind = \"" + kind + "\"\n[metadata]\nname = \"" + name +
           "\"\nowner = \"team\"\n" + spec;
  }
  // A valid Test object; extra is appended to its spec.
  static std::string test_file(const std::string& name, const std::string& extra = "") {
    return object("Test", name,
                  "[spec]\ntimeout = \"1m\"\nscript = \"x\"\n"
                  "browser = {startUrl = \"https://a.example/\"}\n" + extra);
  }
  // Every test here uses --files, so each start POST is answered with a queued run sr1.
  void SetUp() override {
    WorkcopyFixture::SetUp();
    platform_.on("POST", "/api/v1/suite-runs",
                 json_answer(R"({"id": "sr1", "state": "queued"})", 201));
  }
  // The files of the start body.
  json sent_files() const {
    // Returns source.files of the first POST, or null if none was sent.
    for (const auto& r : platform_.requests())
      if (r.method == "POST") return json::parse(r.body)["source"]["files"];
    return nullptr;
  }
  // The working-copy folder that pull_fixture fills.
  fs::path wc() const { return work_ / "wc"; }
};

TEST_F(SuiteFilesProcess, SendsChangedTestFilesAndTheSecretsTheyName) {
  // The working copy is pulled at r5 while the platform's latest is r7, which produces the overlay
  // note.
  pull_fixture(5, {{"tests/gone.toml", test_file("gone")},
                   {"tests/login.toml", test_file("login")}});
  serve_latest(7);
  // login now names secret db_main, so secrets/db.toml is sent; secrets/other.toml, named by
  // nothing, is not.
  write(wc() / "tests/login.toml",
        test_file("login", "secrets = {k = {secretRef = \"db_main\"}}\n"));
  // A changed test file that is not valid TOML is still sent, with its bytes as they are.
  write(wc() / "tests/broken.toml", "not toml [");
  write(wc() / "suites/nightly.toml", object("Suite", "nightly", "[spec]\ntests = [\"login\"]\n"));
  // A file under layers is not among the kinds sent; it is absent from the path list below.
  write(wc() / "layers/l.toml", "anything");
  const std::string secret = object("Secret", "db_main", "[spec]\ngrant = {}\n");
  write(wc() / "secrets/db.toml", secret);
  write(wc() / "secrets/other.toml", object("Secret", "other", "[spec]\ngrant = {}\n"));
  // The deletion is reported as a note and is not sent.
  fs::remove(wc() / "tests/gone.toml");
  const auto r = run({"--no-wait", "suite", "run", "nightly", "--files"}, wc());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err,
            "note: tests/gone.toml is deleted in the working copy; deletions are not sent, the "
            "head revision's file stays\n"
            "note: the files are overlaid on the head r7; the working copy is at r5 "
            "(orvellectl rebase)\n");
  std::vector<std::string> paths;
  for (const auto& f : sent_files()) paths.push_back(f["path"]);
  // The sent paths come sorted by path.
  EXPECT_EQ(paths, (std::vector<std::string>{"secrets/db.toml", "suites/nightly.toml",
                                             "tests/broken.toml", "tests/login.toml"}));
  EXPECT_EQ(sent_files()[0]["content"], secret);
  EXPECT_EQ(sent_files()[2]["content"], "not toml [");
}

TEST_F(SuiteFilesProcess, AtMostOneHundredFilesAndNothingToSend) {
  // The working copy and the latest revision are both r3, so no overlay note is expected later.
  pull_fixture(3, {{"tests/gone.toml", test_file("gone")}});
  serve_latest(3);
  // A deletion alone leaves nothing to send, which is an error with exit 1.
  fs::remove(wc() / "tests/gone.toml");
  auto r = run({"suite", "run", "nightly", "--files"}, wc());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "error: --files: no Test, TestModule, Suite or Environment file changed in the "
            "working copy (orvellectl status)\n");

  // One hundred new Test files, exactly the limit, are accepted.
  for (int i = 0; i < 100; ++i) {
    const std::string name = "t" + std::to_string(i);
    write(wc() / ("tests/" + name + ".toml"), test_file(name));
  }
  r = run({"--no-wait", "suite", "run", "nightly", "--files"}, wc());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(sent_files().size(), 100u);
  EXPECT_EQ(r.err.find("overlaid"), std::string::npos) << r.err;

  // Cleared so the check below sees only the third run's requests.
  platform_.clear_requests();
  // A 101st file goes over the limit: the command reports the count and sends no POST.
  write(wc() / "tests/t100.toml", test_file("t100"));
  r = run({"suite", "run", "nightly", "--files"}, wc());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: --files: 101 changed files; a run takes at most 100\n");
  for (const auto& q : platform_.requests()) EXPECT_NE(q.method, "POST");
}

}  // namespace
