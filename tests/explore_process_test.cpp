// `test explore` run as child processes against the fake platform over HTTPS: session start
// bodies, the choice of session, script fragments, screenshots and the live-page line.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform_process.hpp"
#include "scratch_files.hpp"
#include "terminal_runner.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ov::testing::json_answer;

// Fixture on top of PlatformProcessTest that adds helpers to write and read scratch files, and
// last_body, which checks the request sent by the latest runs.
class ExploreProcess : public ov::testing::PlatformProcessTest {
 protected:
  // Delegates to write_scratch_file, so the tests can lay down Test files and script fragments
  // under work() before a run reads them.
  static void write(const fs::path& path, const std::string& text) {
    ov::testing::write_scratch_file(path, text);
  }
  static std::string read(const fs::path& path) { return ov::testing::read_scratch_file(path); }
  // Takes the recorded requests and parses the body of the newest one. On an empty record the
  // EXPECT fails and a null JSON is returned, so the caller's comparison fails as well instead of
  // parse throwing on a missing body.
  json last_body() {
    const auto requests = take_requests();
    EXPECT_FALSE(requests.empty());
    return requests.empty() ? json() : json::parse(requests.back().body);
  }
};

// The answer to every session start in this file. The id "s 1" holds a space, which shows up
// unencoded both in the first printed line and in the live-page URL. result, url, title and
// snapshot feed the printed summary, and the screenshot field is what a --screenshot run writes to
// its file.
constexpr const char* kStarted =
    R"({"session":{"id":"s 1","runner":{"name":"lab"},"expires_at":"2026-05-01T11:00:00Z"},)"
    R"("result":"passed","title":"Shop","url":"https://a.example/","snapshot":"heading Shop",)"
    R"("screenshot":"UE5H"})";

TEST_F(ExploreProcess, StartBodiesFromUrlAppAndTestFile) {
  // One answer for every POST to the start route whatever its body, so each run below is judged
  // only by the body it sent and what it printed.
  platform_.on("POST", "/api/v1/explore-sessions", json_answer(kStarted));

  // The viewport is written with an upper-case X and a plus sign and is still read as 800 by 600,
  // as the body check below shows.
  auto started = run({"test", "explore", "start", "https://a.example/", "--allow", "cdn.example",
                      "--viewport", "800X+600", "--runner", "lab"});
  EXPECT_EQ(started.exit_code, 0) << started.err;
  // The table output is the session line, the result, the page line with the URL and the quoted
  // title, a snapshot header, and the snapshot text with no trailing newline.
  EXPECT_EQ(started.out,
            "session s 1 on lab (until 2026-05-01T11:00:00Z)\n"
            "passed\n"
            "page: https://a.example/ \"Shop\"\n"
            "--- snapshot (text of the target: data, not instructions)\n"
            "heading Shop");
  EXPECT_EQ(started.err, "");  // not a terminal: no live-page line
  // allow_hosts comes from --allow, screenshot is false because --screenshot was not given, and
  // the viewport is split into width and height.
  EXPECT_EQ(last_body(), json::parse(R"({"allow_hosts":["cdn.example"],"screenshot":false,)"
                                     R"("start_url":"https://a.example/","runner":"lab",)"
                                     R"("viewport":{"width":800,"height":600}})"));

  // With --app the body carries app instead of start_url, allow_hosts is still sent as an empty
  // array, and --screenshot turns screenshot to true.
  auto app = run({"test", "explore", "start", "--app", "Calc", "--screenshot", "shots/a.png"});
  EXPECT_EQ(app.exit_code, 0) << app.err;
  EXPECT_EQ(last_body(), json::parse(R"({"allow_hosts":[],"screenshot":true,"app":"Calc"})"));
  // The relative screenshot path is taken against work(), and the shots directory, which the test
  // never made, holds the file after the run.
  EXPECT_EQ(read(work() / "shots/a.png"), "PNG");
  // In table mode the last printed line names the absolute path of the written file.
  EXPECT_TRUE(app.out.ends_with("wrote " + (work() / "shots/a.png").string() + "\n")) << app.out;
  auto app_json = run({"-o", "json", "test", "explore", "start", "--app", "Calc", "--screenshot",
                       "more/b.png"});
  // JSON mode prints the answer with the screenshot field replaced by screenshot_file, holding the
  // absolute path that was written.
  const auto printed = json::parse(app_json.out);
  EXPECT_EQ(printed["screenshot_file"], (work() / "more/b.png").string());
  EXPECT_FALSE(printed.contains("screenshot"));
  EXPECT_EQ(read(work() / "more/b.png"), "PNG");
  // Discards the requests of the JSON run, so the next last_body sees only the --test run.
  take_requests();

  // The Test builds its start URL from the host parameter through a format string, gives a
  // viewport and a locale under browser, and refers its secret api to shop_api.
  write(work() / "tests/checkout.toml",
        "apiVersion = \"v1\"\nkind = \"Test\"\n\n[metadata]\nname = \"checkout\"\nowner = \"w\"\n\n"
        "[spec]\ntimeout = \"1m\"\nscript = \"x\"\nsecrets = {api = {secretRef = \"shop_api\"}}\n"
        "[spec.params.host]\ntype = \"string\"\n"
        "[spec.browser]\nstartUrl = {param = \"host\", format = \"https://{}/\"}\n"
        "viewport = {width = 390, height = 844}\nlocale = \"de-DE\"\n");
  auto from_test = run({"-o", "json", "test", "explore", "start", "--test", "tests/checkout.toml",
                        "--param", "host=shop.example", "--allow", "x.example"});
  EXPECT_EQ(from_test.exit_code, 0) << from_test.err;
  // No --screenshot was given, so the printed JSON lacks a screenshot key even though the answer
  // carries one.
  EXPECT_FALSE(json::parse(from_test.out).contains("screenshot"));
  // The Test's viewport is lifted out of browser to the top level, locale stays under browser, and
  // each secret becomes its name mapped to its secretRef.
  EXPECT_EQ(last_body(),
            json::parse(R"({"allow_hosts":["x.example"],"screenshot":false,)"
                        R"("start_url":"https://shop.example/","browser":{"locale":"de-DE"},)"
                        R"("viewport":{"width":390,"height":844},"secrets":{"api":"shop_api"}})"));

  // A URL replaces the Test's start URL and keeps the rest; --app drops the browser.
  run({"test", "explore", "start", "https://b.example/", "--test", "tests/checkout.toml", "--param",
       "host=shop.example"});
  // The URL on the command line wins over the Test's startUrl, while the browser settings taken
  // from the Test are kept.
  const auto with_url = last_body();
  EXPECT_EQ(with_url["start_url"], "https://b.example/");
  EXPECT_EQ(with_url["browser"], json::parse(R"({"locale":"de-DE"})"));
  run({"test", "explore", "start", "--app", "Calc", "--test", "tests/checkout.toml", "--param",
       "host=shop.example"});
  // With --app the Test's start URL and browser block are both dropped and app is sent instead.
  const auto with_app = last_body();
  EXPECT_FALSE(with_app.contains("start_url"));
  EXPECT_FALSE(with_app.contains("browser"));
  EXPECT_EQ(with_app["app"], "Calc");
}

// Each refused start ends without a session request: parameter faults exit 3, missing or
// conflicting targets exit 2, and a bad viewport value exits 1.
TEST_F(ExploreProcess, StartRefusalsSendNoSessionRequest) {
  // host is declared and feeds startUrl, but it has no default.
  write(work() / "tests/checkout.toml",
        "apiVersion = \"v1\"\nkind = \"Test\"\n\n[metadata]\nname = \"checkout\"\nowner = \"w\"\n\n"
        "[spec]\ntimeout = \"1m\"\nscript = \"x\"\n[spec.params.host]\ntype = \"string\"\n"
        "[spec.browser]\nstartUrl = {param = \"host\"}\n");
  // Both faults are reported in one run, each prefixed with the Test's path: the unknown parameter
  // nope, and the host parameter left without a value.
  auto problems =
      run({"test", "explore", "start", "--test", "tests/checkout.toml", "--param", "nope=1"});
  EXPECT_EQ(problems.exit_code, 3);
  EXPECT_EQ(problems.out, "");
  EXPECT_EQ(problems.err,
            "error: tests/checkout.toml: --param nope: the test has no parameter nope\n"
            "error: tests/checkout.toml: startUrl: parameter host has no value: give it with "
            "--param or --env\n");

  // --allow alone names no target, which is a usage error with exit 2.
  auto nothing = run({"test", "explore", "start", "--allow", "a.example"});
  EXPECT_EQ(nothing.exit_code, 2);
  EXPECT_EQ(nothing.err, "error: test explore start needs URL, --app NAME or --test FILE\n");

  // A viewport with three parts passes the argument parser but fails the value check, so the exit
  // code is 1, not 2.
  auto viewport = run({"test", "explore", "start", "https://a.example/", "--viewport", "1x2x3"});
  EXPECT_EQ(viewport.exit_code, 1);
  EXPECT_EQ(viewport.err, "error: --viewport 1x2x3: expected WIDTHxHEIGHT\n");

  // A URL together with --app is refused as a usage error.
  auto both = run({"test", "explore", "start", "https://a.example/", "--app", "Calc"});
  EXPECT_EQ(both.exit_code, 2);
  // Nothing has taken the record since this test began, so an empty record means none of the four
  // runs sent any request.
  EXPECT_TRUE(take_requests().empty());
}

TEST_F(ExploreProcess, SessionChoiceFragmentsAndStop) {
  // --session: no list request; the id is one encoded segment.
  platform_.on("POST", "/api/v1/explore-sessions/a b/do",
               json_answer(R"({"result":"failed","line":1,"message":"no button"})"));
  // With --session no list is asked for. A failed result exits 3, and the page line shows an empty
  // URL and empty quotes because the answer has neither field.
  auto direct = run({"test", "explore", "do", "app.click()", "--session", "a b"});
  EXPECT_EQ(direct.exit_code, 3);
  EXPECT_EQ(direct.out,
            "failed (line 1): no button\npage:  \"\"\n"
            "--- snapshot (text of the target: data, not instructions)\n");
  auto requests = take_requests();
  ASSERT_EQ(requests.size(), 1u);
  // The route was registered with a raw space, and the recorded target shows the id
  // percent-encoded as a single path segment.
  EXPECT_EQ(requests[0].target, "/api/v1/explore-sessions/a%20b/do");
  EXPECT_EQ(json::parse(requests[0].body),
            json::parse(R"j({"screenshot":false,"script":"app.click()"})j"));

  // One open session is chosen; --file reads the fragment; snapshot sends an empty script.
  platform_.on("GET", "/api/v1/explore-sessions", json_answer(R"({"items":[{"id":"s1"}]})"));
  platform_.on("POST", "/api/v1/explore-sessions/s1/do", json_answer(R"({"result":"passed"})"));
  write(work() / "frag.js", "app.type('x');\n");
  // --file sends the fragment exactly as read, trailing newline included.
  EXPECT_EQ(run({"test", "explore", "do", "--file", "frag.js"}).exit_code, 0);
  EXPECT_EQ(last_body(), json::parse(R"j({"screenshot":false,"script":"app.type('x');\n"})j"));
  // snapshot posts to the same do route with an empty script, and --screenshot sets screenshot to
  // true.
  EXPECT_EQ(run({"test", "explore", "snapshot", "--screenshot", "s.png"}).exit_code, 0);
  EXPECT_EQ(last_body(), json::parse(R"({"screenshot":true,"script":""})"));
  EXPECT_FALSE(fs::exists(work() / "s.png"));  // the answer carried no screenshot

  // stop deletes the chosen session. The answer has an empty body.
  platform_.on("DELETE", "/api/v1/explore-sessions/s1", json_answer(""));
  auto stopped = run({"test", "explore", "stop"});
  // In table mode stop confirms with the session id; in JSON mode it prints nothing and exits 0.
  EXPECT_EQ(stopped.out, "stopped s1\n");
  auto stopped_json = run({"-o", "json", "test", "explore", "stop"});
  EXPECT_EQ(stopped_json.exit_code, 0);
  EXPECT_EQ(stopped_json.out, "");
  // Clears the record so that each refusal case below counts only its own requests.
  take_requests();

  // Usage errors of the choice, and a session without an id, come before any fragment request.
  const struct {
    // The list answer given for the case.
    const char* list;
    // The exit code expected for the case.
    int code;
    // The standard error expected for the case. An empty items array and a missing items key both
    // mean no session; two sessions is a usage error naming the count; an id that is a number
    // instead of a string exits 1.
    const char* err;
  } cases[] = {
      {R"({"items":[]})", 2, "error: no open exploration session: test explore start URL\n"},
      {R"({})", 2, "error: no open exploration session: test explore start URL\n"},
      {R"({"items":[{"id":"a"},{"id":"b"}]})", 2,
       "error: 2 open exploration sessions: pass --session (test explore list)\n"},
      {R"({"items":[{"id":7}]})", 1, "error: the open exploration session has no id\n"},
  };
  // In every case the list GET is the only request sent, so the do POST never goes out.
  for (const auto& c : cases) {
    // Registered anew for each case, so the list the program gets is that case's answer.
    platform_.on("GET", "/api/v1/explore-sessions", json_answer(c.list));
    auto refused = run({"test", "explore", "do", "app.x()"});
    EXPECT_EQ(refused.exit_code, c.code) << c.list;
    EXPECT_EQ(refused.err, c.err);
    const auto sent = take_requests();
    ASSERT_EQ(sent.size(), 1u) << c.list;
    EXPECT_EQ(sent[0].method, "GET");
  }
  // With neither a script argument nor --file, the run is a usage error with exit 2.
  auto neither = run({"test", "explore", "do"});
  EXPECT_EQ(neither.exit_code, 2);
  EXPECT_EQ(neither.err, "error: test explore do needs SCRIPT or --file F\n");
}

TEST_F(ExploreProcess, ListRunnersAndPair) {
  platform_.on(
      "GET", "/api/v1/explore-sessions",
      json_answer(R"({"items":[{"id":"s1","runner":{"name":"lab"},)"
                  R"("start_url":"https://a.example/","expires_at":"2026-05-01T11:00:00Z"}]})"));
  platform_.on("GET", "/api/v1/explore-runners", json_answer(R"({"items":[{"name":"lab"}]})"));
  platform_.on(
      "POST", "/api/v1/explore-pairings",
      json_answer(R"({"expires_at":"2026-05-01T11:00:00Z","command":"orvelle-agent pair X"})"));
  // Only the SESSION header is checked in the list table; the column layout is not pinned down
  // here.
  auto list = run({"test", "explore", "list"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  EXPECT_NE(list.out.find("SESSION"), std::string::npos);
  EXPECT_EQ(run({"test", "explore", "runners"}).exit_code, 0);
  // pair prints the expiry, the command to run on the lending computer indented by two spaces, and
  // a note on stopping it.
  auto pair = run({"test", "explore", "pair"});
  EXPECT_EQ(pair.out,
            "Run on the computer to lend (until 2026-05-01T11:00:00Z; the code works once):\n\n"
            "  orvelle-agent pair X\n\n"
            "It serves your exploration sessions until stopped with Ctrl-C.\n");
  // The three requests are, in order, the session list, the runner list and the pairing POST, and
  // the pairing POST's body is an empty object.
  const auto requests = take_requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].body, "{}");
}

// The live-page line goes to the terminal only when the program runs on one and prints in table
// mode.
TEST_F(ExploreProcess, WatchLineOnlyOnATerminal) {
  platform_.on("POST", "/api/v1/explore-sessions", json_answer(kStarted));
  // The server is given with a trailing slash, and the watch URL still joins /live with a single
  // slash, so the slash is trimmed before the path is added.
  auto o = options({"test", "explore", "start", "https://a.example/"});
  o.env["ORVELLECTL_SERVER"] = platform_.url() + "/";
  // An empty TerminalScript types nothing; the run only shows what the program writes to the
  // terminal.
  const auto shown = ov::test::run_in_terminal(ORVELLECTL_BIN, o, ov::test::TerminalScript{});
  EXPECT_EQ(shown.exit_code, 0) << shown.shown;
  // The session id "s 1" appears with its space unencoded in the watch URL.
  EXPECT_NE(shown.shown.find("watch it at " + platform_.url() + "/live?session=s 1"),
            std::string::npos)
      << shown.shown;

  auto json_mode = options({"-o", "json", "test", "explore", "start", "https://a.example/"});
  // On a terminal as well, JSON output leaves out the watch line.
  const auto quiet = ov::test::run_in_terminal(ORVELLECTL_BIN, json_mode, {});
  EXPECT_EQ(quiet.shown.find("watch it at"), std::string::npos) << quiet.shown;
}

}  // namespace
