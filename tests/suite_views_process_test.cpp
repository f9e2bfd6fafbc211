// The suite and runner commands that look and steer rather than run: suite list, show, runs,
// run-show with its result files, cancel; runner list, show, drain and resume.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ov/core/file_io.hpp"
#include "platform_process.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ov::testing::Answer;
using ov::testing::json_answer;

// Fixture for the views commands. Its targets() takes the recorded requests, which clears them
// between runs.
class SuiteViewsProcess : public ov::testing::PlatformProcessTest {
 protected:
  std::vector<std::string> targets() { return ov::testing::request_lines(take_requests()); }
  // TOML object text as in the run tests, with optional labels lines placed before the spec.
  static std::string object(const std::string& kind, const std::string& name,
                            const std::string& spec, const std::string& labels = "") {
    return "apiVersion = \"v1\"\nkind = \"" + kind + "\"\n[metadata]\nname = \"" + name +
           "\"\nowner = \"team\"\n" + labels + spec;
  }
  // A listing item as served with include_content; the path is dir + name + ".toml".
  static json file_item(const std::string& dir, const std::string& name,
                        const std::string& content) {
    return {{"path", dir + name + ".toml"}, {"name", name}, {"owner", "team"},
            {"content", content}};
  }
  static std::string test_file(const std::string& name, const std::string& labels = "") {
    return object("Test", name,
                  "[spec]\ntimeout = \"1m\"\nscript = \"x\"\n"
                  "browser = {startUrl = \"https://a.example/\"}\n",
                  labels);
  }
  // Serves the Suite listing, then the Test listing, both at r12. The Test listing holds login-b,
  // login, pay labelled area=pay, and raw without content.
  void serve_listings(json suites) {
    // The two listings differ only by their query; answered in turn.
    const json tests = {
        {"revision", 12},
        {"items", json::array({file_item("tests/", "login-b", test_file("login-b")),
                               file_item("tests/", "login", test_file("login")),
                               file_item("tests/", "pay", test_file("pay",
                                                                  "labels = {area = \"pay\"}\n")),
                               {{"name", "raw"}, {"path", "tests/raw.toml"}}})}};
    // Both listings hit one path, so they are queued in the order the command asks for them: Suite
    // first, then Test, as the targets check shows.
    platform_.queue("GET", "/api/v1/spec/revisions/latest/files",
                    {json_answer(suites.dump()), json_answer(tests.dump())});
  }
};

TEST_F(SuiteViewsProcess, ListAndShowSelectTestsByPatternAndSelector) {
  // nightly names login* (matching login and login-b), login again, gone (matching nothing) and a
  // testSelector matching pay. bad is not TOML.
  const json suites = {
      {"revision", 12},
      {"items",
       json::array({file_item("suites/", "nightly",
                              object("Suite", "nightly",
                                     "[spec]\ntests = [\"login*\", \"login\", \"gone\"]\n"
                                     "testSelector = {matchLabels = {area = \"pay\"}}\n"
                                     "schedule = \"0 3 * * *\"\n"
                                     "[spec.selector]\nmatchLabels = {}\n")),
                    file_item("suites/", "bad", "not toml")})}};
  serve_listings(suites);
  // MATCHED counts distinct tests: login*, login and the selector give login, login-b and pay, so
  // 3. The unparsable suite shows dashes.
  auto r = run({"suite", "list"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "NAME     OWNER  TESTS                                             MATCHED  SELECTOR\n"
            "nightly  team   login*,login,gone,selector(matchLabels=area=pay)  "
            "3        -\n"
            "bad      team   -                                                 -        -\n");
  EXPECT_EQ(targets(), (std::vector<std::string>{
                           "GET /api/v1/spec/revisions/latest/files?kind=Suite&include_content=true",
                           "GET /api/v1/spec/revisions/latest/files?kind=Test&include_content=true"}));

  serve_listings(suites);
  // show also lists recent runs of the suite, asking for 5.
  platform_.on("GET", "/api/v1/suite-runs", json_answer(R"({"items": []})"));
  r = run({"suite", "show", "nightly"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Each matched test appears once, sorted by name, beside the first entry that matched it. login
  // is matched by both login* and login but is shown under login*, and gone, which matches
  // nothing, gets a warning.
  EXPECT_EQ(r.out,
            "name:          nightly\n"
            "owner:         team\n"
            "path:          suites/nightly.toml\n"
            "revision:      12\n"
            "tests:         login*, login, gone\n"
            "selector:      -\n"
            "test selector: matchLabels=area=pay\n"
            "schedule:      0 3 * * * (UTC)\n"
            "\n"
            "TEST     ENTRY                               OWNER  PATH\n"
            "login    login*                              team   tests/login.toml\n"
            "login-b  login*                              team   tests/login-b.toml\n"
            "pay      testSelector(matchLabels=area=pay)  team   tests/pay.toml\n"
            "warning: gone matches no test\n");
  EXPECT_EQ(targets().back(), "GET /api/v1/suite-runs?suite=nightly&limit=5");

  serve_listings(suites);
  // In JSON the matched tests leave out their content, while the suite keeps its own.
  r = run({"--output", "json", "suite", "show", "nightly"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json shown = json::parse(r.out);
  EXPECT_EQ(shown["tests"]["items"].size(), 3u);
  EXPECT_FALSE(shown["tests"]["items"][0].contains("content"));
  EXPECT_TRUE(shown["suite"].contains("content"));

  serve_listings(suites);
  // An unknown suite ends with exit 1, naming the listing's revision.
  r = run({"suite", "show", "weekly"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: suite weekly does not exist in r12\n");
}

TEST_F(SuiteViewsProcess, RunsPagingFiltersAndCancel) {
  // The first page carries next_cursor "c 1"; the second has none, which ends the paging.
  platform_.queue("GET", "/api/v1/suite-runs",
                  {json_answer(R"({"items": [{"id": "sr2", "suite": "a"}], "next_cursor": "c 1"})"),
                   json_answer(R"({"items": [{"id": "sr1", "suite": "a"}]})")});
  // Filters become query parameters, with the comma in --state encoded as %2C, and limit is 1000
  // per page.
  auto r = run({"suite", "runs", "--env", "prod", "--suite", "a", "--state", "queued,running",
                "--ref", "main"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(targets(),
            (std::vector<std::string>{
                "GET /api/v1/suite-runs?suite=a&state=queued%2Crunning&ref=main&environment=prod"
                "&limit=1000",
                "GET /api/v1/suite-runs?suite=a&state=queued%2Crunning&ref=main&environment=prod"
                "&limit=1000&cursor=c%201"}));
  EXPECT_NE(r.out.find("\nsr2 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nsr1 "), std::string::npos) << r.out;

  // The fake platform is registered by the decoded path; the request target must carry the space
  // as %20.
  platform_.on("POST", "/api/v1/suite-runs/a b/cancel",
               json_answer(R"({"id": "a b", "state": "cancelling", "counts": {"cases": 0}})"));
  r = run({"suite", "cancel", "a b"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto requests = take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/api/v1/suite-runs/a%20b/cancel");
  EXPECT_EQ(requests[0].body, "{}");
  // A cancel answer with no cases prints an empty table and a summary with dashes in place of the
  // missing suite, revision and source.
  EXPECT_EQ(r.out,
            "TEST  RESULT  RUNNER  DURATION  MESSAGE\n\n"
            "cancelling suite run a b (tests, r-, - (unreviewed)): 0 case(s)\n");
}

TEST_F(SuiteViewsProcess, RunShowWritesJunitReportAndEvidenceInsideItsDirectory) {
  // The run id holds a slash. login has two tries, the second case has no test name and the third
  // names a path that climbs upward.
  const json run_record = json::parse(R"({"id": "sr/1", "state": "finished", "result": "failed",
    "retries": 1, "cases": [
      {"test": "login", "result": "failed", "try": 2, "test_run": "t2",
       "tries": [{"try": 1, "result": "failed", "test_run": "t1"}]},
      {"result": "error", "test_run": "t3"},
      {"test": "../../escape", "result": "failed", "test_run": "t4"}]})");
  platform_.on("GET", "/api/v1/suite-runs/sr/1", json_answer(run_record.dump()));
  platform_.on("GET", "/api/v1/suite-runs/sr/1/junit", Answer{200, {}, "<testsuites/>"});
  platform_.on("GET", "/api/v1/suite-runs/sr/1/report", Answer{200, {}, "<html/>"});
  // Each of t1 to t4 has one trace item whose bytes are its own id.
  for (const std::string id : {"t1", "t2", "t3", "t4"}) {
    platform_.on("GET", "/api/v1/test-runs/" + id,
                 json_answer(R"({"evidence": [{"idx": 0, "kind": "trace",
                                              "media_type": "application/json"}]})"));
    platform_.on("GET", "/api/v1/test-runs/" + id + "/evidence/0", Answer{200, {}, id});
  }
  fs::create_directories(work() / "keep");
  {
    std::ofstream(work() / "keep/victim.txt") << "keep";
  }
  // junit.xml is a link to a file outside the evidence folder, and writing goes through it.
  fs::create_symlink(work() / "keep/victim.txt", work() / "junit.xml");
  // A file beside a result file is the user's, whatever its name.
  { std::ofstream(work() / "junit.xml.tmp") << "mine"; }
  auto r = run({"suite", "run-show", "sr/1", "--junit", "junit.xml", "--report", "out/r.html",
                "--evidence", "ev"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ov::lib::read_file(work() / "junit.xml.tmp").value_or(""), "mine");
  // The slash in the id is sent encoded as %2F in the first request.
  EXPECT_EQ(take_requests().at(0).target, "/api/v1/suite-runs/sr%2F1");
  // The link the user typed is followed: its target is written, the link kept.
  EXPECT_TRUE(fs::is_symlink(work() / "junit.xml"));
  EXPECT_EQ(ov::lib::read_file(work() / "keep/victim.txt").value_or(""), "<testsuites/>");
  // Tries get try-N folders, and a case without a test name goes under "case".
  for (const std::string dir : {"ev/login/try-1", "ev/login/try-2", "ev/case"})
    EXPECT_TRUE(fs::is_directory(work() / dir)) << dir;
  // Every evidence file lies inside the evidence directory.
  for (const auto& entry : fs::recursive_directory_iterator(work())) {
    if (!entry.is_regular_file()) continue;
    // Outside ev only the four named files may exist, so the ../../escape test name must not place
    // a file elsewhere.
    EXPECT_TRUE(entry.path().string().starts_with((work() / "ev").string()) ||
                entry.path().filename() == "junit.xml" || entry.path().filename() == "r.html" ||
                entry.path().filename() == "victim.txt" ||
                entry.path().filename() == "junit.xml.tmp")
        << entry.path();
  }
  // The wrote lines come in order: JUnit, report, then evidence starting with login's first try.
  EXPECT_NE(r.out.find("wrote " + (work() / "junit.xml").string() + "\nwrote " +
                       (work() / "out/r.html").string() + "\nwrote " +
                       (work() / "ev/login/try-1").string()),
            std::string::npos)
      << r.out;

  // Without --junit there is no junit_file member, and the four test runs give four evidence
  // files.
  r = run({"--output", "json", "suite", "run-show", "sr/1", "--evidence", "ev2"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json shown = json::parse(r.out);
  EXPECT_FALSE(shown.contains("junit_file"));
  EXPECT_EQ(shown["evidence_files"].size(), 4u);

  // A run whose JUnit XML the platform does not deliver ends with its error and prints nothing.
  platform_.on("GET", "/api/v1/suite-runs/sr/1/junit", json_answer(R"({"title": "gone"})", 404));
  // The 404 makes the command fail with exit 1 before printing anything.
  r = run({"suite", "run-show", "sr/1", "--junit", "j2.xml"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
}

TEST_F(SuiteViewsProcess, RunnerListQueryGroupCheckAndEncodedIds) {
  platform_.on("GET", "/api/v1/agents", json_answer(R"({"items": []})"));
  // The selector is form-encoded (= as %3D, comma as %2C, spaces as +, brackets as %28 and %29),
  // and kind restricts the listing to one agent kind.
  auto r = run({"runner", "list", "--selector", "env=prod,tier in (a, b)"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "HOST  ONLINE  VERSION  API  CASES  DESKTOP  TRUST  DRAIN\n");
  EXPECT_EQ(targets(), (std::vector<std::string>{
                           "GET /api/v1/agents?kind=orvelle-agent&selector=env%3Dprod%2Ctier+in+"
                           "%28a%2C+b%29&limit=1000"}));
  // A group that is not a label key is refused with exit 2 before any request is sent.
  r = run({"runner", "list", "--group", "Bad Key"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: --group Bad Key: not a label key\n");
  EXPECT_TRUE(take_requests().empty());

  // The host has two agents and only the orvelle-agent one is used. Its id holds / and ?, which
  // the later targets must encode.
  platform_.on("GET", "/api/v1/hosts/web-1",
               json_answer(R"({"agents": [{"kind": "telegraf", "id": "x"},
                                         {"kind": "orvelle-agent", "id": "a/b?c"}]})"));
  platform_.on("GET", "/api/v1/agents/a/b?c", json_answer(R"({"id": "a/b?c", "host_name": "web-1"})"));
  platform_.on("POST", "/api/v1/agents/a/b?c/drain",
               json_answer(R"({"state": "draining", "holds": 2})"));
  platform_.on("DELETE", "/api/v1/agents/a/b?c/drain", json_answer("{}"));
  r = run({"runner", "drain", "web-1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "draining runner web-1: it takes nothing new and still holds 2 case(s) or "
            "session(s)\n");
  // Three requests: the host lookup, the agent record and the drain POST, whose reason is null
  // because none was given.
  auto requests = take_requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].target, "/api/v1/agents/a%2Fb%3Fc");
  EXPECT_EQ(requests[2].target, "/api/v1/agents/a%2Fb%3Fc/drain");
  EXPECT_EQ(requests[2].body, R"({"reason":null})");

  // resume sends DELETE to the drain path; its JSON output is a message and ok.
  r = run({"--output", "json", "runner", "resume", "web-1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"message\": \"resumed runner web-1\",\n  \"ok\": true\n}\n");
  EXPECT_EQ(take_requests().back().method, "DELETE");

  // show also resolves the runner through its host and prints host and id first.
  r = run({"runner", "show", "web-1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("host:     web-1\nid:       a/b?c\n")) << r.out;

  // An orvelle-agent entry without an id.
  platform_.on("GET", "/api/v1/hosts/web-2",
               json_answer(R"({"agents": [{"kind": "orvelle-agent"}]})"));
  take_requests();
  // The command fails after the host lookup alone.
  r = run({"runner", "drain", "web-2"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: no id in the answer to GET /api/v1/hosts/web-2\n");
  EXPECT_EQ(take_requests().size(), 1u);
}

// A JUnit or report file whose folder cannot take it (here one the user may not write into) ends
// the command before either file is fetched, naming the file; nothing is written.
TEST_F(SuiteViewsProcess, AResultFileTheFolderCannotTakeFailsBeforeAnyIsFetchedNamingIt) {
  platform_.on("GET", "/api/v1/suite-runs/sr1",
               json_answer(R"({"id": "sr1", "state": "finished", "result": "passed"})"));
  platform_.on("GET", "/api/v1/suite-runs/sr1/junit", Answer{200, {}, "<testsuites/>"});
  platform_.on("GET", "/api/v1/suite-runs/sr1/report", Answer{200, {}, "<html/>"});
  const fs::path closed = work() / "closed";
  // The third case needs a folder created inside the closed one, so it fails there as well.
  const struct {
    std::vector<std::string> args;
    fs::path file;
  } cases[] = {
      {{"--junit", "closed/j.xml", "--report", "r.html"}, closed / "j.xml"},
      {{"--junit", "j.xml", "--report", "closed/r.html"}, closed / "r.html"},
      {{"--report", "closed/deeper/r.html"}, closed / "deeper/r.html"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty work folder in which closed is read-only (0555).
    fs::remove_all(work());
    fs::create_directories(closed);
    ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
    std::vector<std::string> args = {"suite", "run-show", "sr1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Root may write anywhere: the run goes without that power.
    if (::geteuid() == 0) {
      // setpriv removes dac_override and dac_read_search from the bounding set before running the
      // binary, so root's writes into closed are checked against its mode.
      args.insert(args.begin(),
                  {"--bounding-set=-dac_override,-dac_read_search", "--", ORVELLECTL_BIN});
    }
    (void)take_requests();
    const auto r = ov::test::run_process(
        ::geteuid() == 0 ? "/usr/bin/setpriv" : ORVELLECTL_BIN, options(args));
    const std::string what = c.file.filename();
    EXPECT_EQ(r.exit_code, 1) << what;
    EXPECT_EQ(r.err, "error: writing " + c.file.string() + ": Permission denied (os error 13)\n")
        << what;
    // Only the run record is fetched: both paths are checked before either download.
    EXPECT_EQ(targets(), std::vector<std::string>{"GET /api/v1/suite-runs/sr1"}) << what;
    // Write permission is restored so the folder can be inspected now and removed in the next
    // round.
    ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
    EXPECT_TRUE(fs::is_empty(closed)) << what;
    EXPECT_FALSE(fs::exists(work() / "j.xml")) << what;
    EXPECT_FALSE(fs::exists(work() / "r.html")) << what;
  }
}

}  // namespace
