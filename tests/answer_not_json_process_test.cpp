// Answers that are not what the platform sends: a web page, an empty body or a cut one answered
// with 200 (the web console's address given for the API's, a proxy's or a captive portal's page),
// a redirect, or a sign-in page answered with 401 or 511.
// A web page fails every command path naming the request, whatever the command reads of it;
// every path that reads an answer's members fails on the others naming the request and what
// came; the paths that read none stay successes on an empty answer; a list whose page holds a
// byte that is not UTF-8 shows every item; a JSON answer after a byte order mark is read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "process_runner.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessOptions;
using ov::test::ProcessResult;
using ov::testing::Answer;
using ov::testing::FakePlatform;

// The paths whose commands read no member of any answer to a request that changes something
// (a deletion, an action whose message the command makes itself, a record printed whole in JSON
// mode only): an empty answer, 204 or 200, is their success, a web page never. Look-ups before
// that request read members like any other answer.
const std::set<std::string> kUnread = {
    "agent approve",
    "agent forget",
    "agent quarantine",
    "agent revoke-credential",
    "agent release",
    "assistant providers set",  // an answer that is not JSON counts as no providers
    "audit sink delete",
    "audit sink update",
    "changeset close",
    "connection delete",
    "connection discard",
    "connection cloud-manage",
    "connector forget",
    "enrollment-token revoke",
    "host forget",
    "mcp-grant revoke",
    "pin delete",
    "platform catalog import",  // an answer that is not JSON counts as none
    "platform tenant delete",
    "platform tenant update",
    "role-binding delete",
    "role-binding review",
    "runner resume",
    "secret disable",
    "service-account delete",
    "team create",
    "team delete",
    "team member add",
    "team member remove",
    "team update",
    "test explore stop",
    "token revoke",
    "trust-anchor delete",
    "user disable",
    "user enable",
    "zone delete",
};

// A made-up record that every look-up finds: an item named "1" by every key a look-up reads,
// an operation that has ended, a host with one agent.
const char* kRecord = R"({
  "id": "1", "name": "1", "slug": "1", "username": "1", "host_name": "1", "number": 1,
  "state": "succeeded", "kind": "telegraf", "revision": 1, "digest": "d",
  "agents": [{"id": "1", "kind": "orvelle-agent", "host_name": "1"}],
  "items": [{"id": "1", "name": "1", "slug": "1", "username": "1", "host_name": "1",
             "subject": "1", "email": "1", "display_name": "1", "cidr": "1",
             "kind": "telegraf", "number": 1, "state": "succeeded"}],
  "next_cursor": null})";

// Stands in a command line for the platform's URL.
constexpr std::string_view kServer = "{server}";

struct PathRun {
  std::string path;
  std::vector<std::string> argv;
};

// One answer to every request, or to every request that changes something with GETs answered by
// the made-up record.
struct Scenario {
  std::string name;
  Answer answer;
  bool writes_only = false;
  std::string told;  // what the error of a path that reads members says of the answer
  bool page = false;  // a web page: every path that sends a request fails, unread or not
};

class AnswerNotJson : public testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() /
            ("ov-notjson-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  // `login --server {server}` with the token typed on standard input, in the private HOME.
  ProcessResult login_to(const std::string& server) const {
    ProcessOptions o = options(home_, {"login", "--server", server}, "");
    o.env.erase("ORVELLECTL_SERVER");
    o.env.erase("ORVELLECTL_TOKEN");
    o.input = "ovt_x\n";
    return ov::test::run_process(ORVELLECTL_BIN, o);
  }

  // A private HOME holding a working copy, and the platform as server.
  ProcessOptions options(const fs::path& home, std::vector<std::string> args,
                         const std::string& server) const {
    fs::create_directories(home / "work/.orvelle");
    std::ofstream(home / "work/.orvelle/base.json") << "{\"revision\": 1}\n";
    // The made-up FILE argument: one JSON value.
    std::ofstream(home / "work/1") << "{}\n";
    ProcessOptions o;
    o.args = std::move(args);
    o.env = {{"HOME", home.string()},
             {"XDG_CONFIG_HOME", (home / "config").string()},
             {"XDG_CACHE_HOME", (home / "cache").string()},
             {"ORVELLECTL_SERVER", server},
             {"ORVELLECTL_TOKEN", "ovt_notjson"}};
    o.cwd = (home / "work").string();
    // A guard: a command that would wait for ever is stopped as Ctrl-C stops it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    o.interrupt_when = [deadline](const ProcessResult&) {
      return std::chrono::steady_clock::now() > deadline;
    };
    return o;
  }

  // Every command path of the registry, with made-up values for its required arguments. `agent
  // enroll` writes beside the agent unless told where: it writes into the scratch folder.
  std::vector<PathRun> served_paths() const {
    ProcessOptions o;
    o.args = {"commands", "--json"};
    o.env = {{"HOME", home_.string()}};
    const ProcessResult listed = ov::test::run_process(ORVELLECTL_BIN, o);
    const auto registry = nlohmann::json::parse(listed.out);
    std::vector<PathRun> runs;
    for (const auto& command : registry.at("commands")) {
      const std::string path = command.at("name");
      if (path == "login" || path == "commands" || path.starts_with("context ")) continue;
      PathRun run{path, {}};
      std::istringstream words(path);
      for (std::string word; words >> word;) run.argv.push_back(word);
      for (const auto& arg : command.value("args", nlohmann::json::array())) {
        if (!arg.value("required", false)) continue;
        std::string value = "1";
        if (const auto& values = arg.value("possible_values", nlohmann::json::array());
            !values.empty()) {
          value = values[0].is_object() ? values[0].value("name", "1")
                                        : values[0].get<std::string>();
        }
        if (arg.value("positional", false)) {
          run.argv.push_back(value);
        } else {
          run.argv.push_back("--" + arg.at("long").get<std::string>());
          run.argv.push_back(value);
        }
      }
      if (path == "agent enroll") {
        run.argv.insert(run.argv.end(), {"--out", (home_ / "agent.env").string(), "--agent-url",
                                         std::string(kServer)});
      }
      runs.push_back(std::move(run));
    }
    return runs;
  }

  fs::path home_;
};

struct Outcome {
  ProcessResult result;
  std::vector<ov::testing::RecordedRequest> requests;
};

// Runs every path against a platform of its own per worker, eight at a time.
std::map<std::string, Outcome> run_all(const fs::path& home,
                                       const std::vector<PathRun>& runs, const Scenario& scenario,
                                       const std::function<ProcessOptions(
                                           const fs::path&, std::vector<std::string>,
                                           const std::string&)>& options) {
  constexpr std::size_t workers = 8;
  std::vector<std::future<std::map<std::string, Outcome>>> done;
  for (std::size_t w = 0; w < workers; ++w) {
    done.push_back(std::async(std::launch::async, [&, w] {
      FakePlatform platform(FakePlatform::Options{.tls = false});
      if (scenario.writes_only) {
        platform.otherwise("GET", ov::testing::json_answer(kRecord));
      }
      platform.otherwise("", scenario.answer);
      std::map<std::string, Outcome> outcomes;
      for (std::size_t i = w; i < runs.size(); i += workers) {
        const fs::path scratch = home / ("w" + std::to_string(w));
        fs::remove_all(scratch);
        platform.clear_requests();
        Outcome outcome;
        std::vector<std::string> argv = runs[i].argv;
        for (std::string& word : argv) {
          if (word == kServer) word = platform.url();
        }
        outcome.result =
            ov::test::run_process(ORVELLECTL_BIN, options(scratch, argv, platform.url()));
        outcome.requests = platform.requests();
        outcomes[runs[i].path] = std::move(outcome);
      }
      return outcomes;
    }));
  }
  std::map<std::string, Outcome> all;
  for (auto& d : done) all.merge(d.get());
  return all;
}

// "error: GET /api/v1/x?y: the answer (200, text/html) …": the request named, then its answer.
const std::regex kNamed(R"(^error: (GET|POST|PUT|PATCH|DELETE) (/\S*): )");

TEST_F(AnswerNotJson, EveryPathThatReadsMembersFailsNamingTheRequestAndTheOthersStaySuccesses) {
  const std::string page = "<!DOCTYPE html>\n<html><body>Sign in</body></html>";
  const Answer web_page{200, {{"content-type", "text/html; charset=utf-8"}}, page, {}};
  const std::string page_told =
      ": the answer (200, text/html; charset=utf-8) is a web page: \"<!DOCTYPE html>\\n<html>"
      "<body>Sign in</body></html>\"; http://127.0.0.1:";
  const Scenario scenarios[] = {
      {"a web page", web_page, false, page_told, true},
      {"a web page to each change", web_page, true, page_told, true},
      {"an empty 200", ov::testing::json_answer(""), false,
       ": the answer (200, application/json) is empty, not JSON"},
      {"a cut 200", ov::testing::json_answer(R"({"items": [{"id": "1", "name": "1")"), false,
       ": the answer (200, application/json) is not JSON (EOF while parsing an object at line 1 "
       "column 34): \"{\\\"items\\\": [{\\\"id\\\": \\\"1\\\", \\\"name\\\": \\\"1\\\"\""},
      {"a 204 to each change", {204, {}, "", {}}, true, ": the answer (204, "},
      {"an empty 200 to each change", ov::testing::json_answer(""), true,
       ": the answer (200, application/json) is empty, not JSON"},
      // A sign-in proxy in front of the API: a redirect to its page (the transport follows
      // none), or its page answered with the status of a refusal, quoted by its head.
      {"a redirect to a sign-in page",
       {302, {{"location", "https://sso.example/login"}, {"content-type", "text/html"}}, page, {}},
       false,
       ": the answer (302, text/html) leads to \"https://sso.example/login\"; http://127.0.0.1:",
       true},
      {"a sign-in page with 401 to each change",
       {401, {{"content-type", "text/html"}}, page + "\n" + std::string(30000, 'x'), {}},
       true,
       ": the answer (401, text/html) is a web page: \"<!DOCTYPE html>\\n<html><body>Sign in"
       "</body></html>\\n" +
           std::string(50, 'x') + "\u2026\"; http://127.0.0.1:",
       true},
  };
  const std::vector<PathRun> runs = served_paths();
  ASSERT_GT(runs.size(), 150u);
  std::set<std::string> served;
  const auto options = [this](const fs::path& home, std::vector<std::string> args,
                              const std::string& server) {
    return this->options(home, std::move(args), server);
  };
  for (const Scenario& scenario : scenarios) {
    const auto outcomes = run_all(home_, runs, scenario, options);
    for (const auto& [path, outcome] : outcomes) {
      const ProcessResult& r = outcome.result;
      const std::string where = scenario.name + " / " + path;
      if (outcome.requests.empty()) continue;  // refused or done before any request
      served.insert(path);
      std::smatch named;
      const bool names_request = std::regex_search(r.err, named, kNamed);
      const bool unread = kUnread.contains(path);
      bool changed = false;
      for (const auto& request : outcome.requests) changed |= request.method != "GET";
      if (scenario.writes_only) {
        if (unread && !scenario.page) {
          EXPECT_EQ(r.exit_code, 0) << where << ": " << r.err;
          continue;
        }
        // A path that reads GET answers only is not what this scenario is about.
        if (!changed) continue;
      } else if (scenario.page) {
        // Every path fails, whatever it reads of the answer.
      } else if (unread && r.exit_code == 0) {
        // Its only requests are ones whose answers it does not read; `assistant providers set`
        // reads its GET's headers alone.
        if (path == "assistant providers set") continue;
        for (const auto& request : outcome.requests) EXPECT_NE(request.method, "GET") << where;
        continue;
      }
      EXPECT_EQ(r.exit_code, 1) << where << ": " << r.err;
      EXPECT_TRUE(names_request) << where << ": " << r.err;
      if (!names_request) continue;
      // The request named is one that was sent, and the one whose answer it tells.
      bool sent = false;
      for (const auto& request : outcome.requests) {
        sent |= request.method == named[1].str() && request.target == named[2].str();
      }
      EXPECT_TRUE(sent) << where << ": " << r.err;
      if (scenario.writes_only) {
        EXPECT_NE(named[1].str(), "GET") << where << ": " << r.err;
      }
      EXPECT_NE(r.err.find(scenario.told), std::string::npos) << where << ": " << r.err;
      if (scenario.page) {
        EXPECT_NE(r.err.find(" may be a web page rather than the API's address"), std::string::npos)
            << where << ": " << r.err;
        // The page's request was the last one: nothing was sent on it.
        EXPECT_EQ(named[1].str() + " " + named[2].str(),
                  outcome.requests.back().method + " " + outcome.requests.back().target)
            << where << ": " << r.err;
      }
    }
  }
  // Most paths reach the platform with made-up arguments; the others are refused or work locally
  // before any request.
  EXPECT_GT(served.size(), 130u);
}

// A web filter's 403 block page, a wrong server's 404 page, a 409 page, a failed server's or
// proxy's 500, 502 or 504 page, tens of KB each, answering every request: every command path,
// in JSON mode, fails naming the request it sent last, with the status and the page's head on one
// line and the hint its status fits, exit code 1, and nothing on standard output; `login` blames
// no token and saves nothing. The API's own refusals (JSON, plain text) to every request still
// print as before: the status and detail, the body on standard output, 3 for a conflict.
TEST_F(AnswerNotJson, AnErrorPageAtAnyStatusIsToldByItsHeadOnEveryPath) {
  std::string page = "<!DOCTYPE html>\n<html><title>Blocked</title>";
  while (page.size() < 30000) page += "<p>denied</p>\n";
  const std::string head = "<!DOCTYPE html>\\n<html><title>Blocked</title><p>denied</p>\\n"
                           "<p>denied</p>\\n<p>denied</p>\\n<p>denied</p>\\n\u2026";
  const std::vector<PathRun> runs = served_paths();
  ASSERT_GT(runs.size(), 150u);
  const auto json_options = [this](const fs::path& home, std::vector<std::string> args,
                                    const std::string& server) {
    args.insert(args.begin(), {"--output", "json"});
    return this->options(home, std::move(args), server);
  };
  for (const int status : {403, 404, 409, 500, 502, 504}) {
    const std::string hint = status >= 500 ? " or a proxy in front of it failed\n"
                                           : " may be a web page rather than the API's address\n";
    const Scenario scenario{"a " + std::to_string(status) + " page",
                            {status, {{"content-type", "text/html"}}, page, {}},
                            false,
                            {},
                            true};
    std::size_t served = 0;
    for (const auto& [path, outcome] : run_all(home_, runs, scenario, json_options)) {
      const ProcessResult& r = outcome.result;
      const std::string where = scenario.name + " / " + path;
      if (outcome.requests.empty()) continue;  // refused or done before any request
      ++served;
      EXPECT_EQ(r.exit_code, 1) << where << ": " << r.err;
      EXPECT_EQ(r.out, "") << where;
      const auto& last = outcome.requests.back();
      const std::string told = "error: " + last.method + " " + last.target + ": the answer (" +
                               std::to_string(status) + ", text/html) is a web page: \"" + head +
                               "\"; http://127.0.0.1:";
      EXPECT_TRUE(r.err.starts_with(told)) << where << ": " << r.err.substr(0, 400);
      EXPECT_TRUE(r.err.ends_with(hint)) << where << ": " << r.err.substr(0, 400);
      // One line, and nothing of the page past its head.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << where;
      EXPECT_LT(r.err.size(), 400u) << where;
    }
    EXPECT_GT(served, 130u) << scenario.name;

    FakePlatform filter(FakePlatform::Options{.tls = false});
    filter.otherwise("", scenario.answer);
    const ProcessResult r = login_to(filter.url());
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "error: GET /api/v1/me: the answer (" + std::to_string(status) +
                         ", text/html) is a web page: \"" + head + "\"; " + filter.url() + hint)
        << scenario.name;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(home_ / "config/orvellectl/config.toml"));
  }

  // The API's own refusals, to every request.
  const struct {
    Answer answer;
    std::string err;
    std::string out;
    int exit_code;
  } refusals[] = {
      {ov::testing::json_answer(R"({"title":"Conflict","detail":"stale","code":"conflict"})",
                                409),
       "error: 409 stale (conflict)\n",
       "{\n  \"code\": \"conflict\",\n  \"detail\": \"stale\",\n  \"title\": \"Conflict\"\n}\n", 3},
      {{502, {{"content-type", "text/plain"}}, "Bad Gateway", {}},
       "error: 502 Bad Gateway\n",
       "\"Bad Gateway\"\n",
       1},
  };
  for (const auto& refusal : refusals) {
    const Scenario scenario{"a refusal " + refusal.err, refusal.answer, false, {}, false};
    for (const auto& [path, outcome] : run_all(home_, runs, scenario, json_options)) {
      const ProcessResult& r = outcome.result;
      const std::string where = scenario.name + " / " + path;
      if (outcome.requests.empty()) continue;
      EXPECT_EQ(r.exit_code, refusal.exit_code) << where << ": " << r.err;
      EXPECT_EQ(r.err, refusal.err) << where;
      EXPECT_EQ(r.out, refusal.out) << where;
    }
  }
}

// `login` to the web console's address instead of the API's saves nothing and says why.
TEST_F(AnswerNotJson, LoginToAWebPageSavesNothing) {
  FakePlatform console(FakePlatform::Options{.tls = false});
  console.on("GET", "/api/v1/me",
             Answer{200, {{"content-type", "text/html"}}, "<html>Orvelle console</html>", {}});
  const ProcessResult r = login_to(console.url());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "error: GET /api/v1/me: the answer (200, text/html) is a web page: \"<html>"
                   "Orvelle console</html>\"; " +
                       console.url() + " may be a web page rather than the API's address\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(home_ / "config/orvellectl/config.toml"));
}

// `login` behind a sign-in proxy saves nothing and blames no token: the answer did not come from
// the API, and the message says what came instead.
TEST_F(AnswerNotJson, LoginBehindASignInProxySavesNothingAndBlamesNoToken) {
  FakePlatform proxy(FakePlatform::Options{.tls = false});
  const std::string page = "<html>Sign in to continue</html>";
  const struct {
    Answer answer;
    std::string told;
  } cases[] = {
      {{302,
        {{"location", "https://sso.example/login?next=%2Fapi%2Fv1%2Fme"},
         {"content-type", "text/html"}},
        "",
        {}},
       "(302, text/html) leads to \"https://sso.example/login?next=%2Fapi%2Fv1%2Fme\""},
      {{401, {{"content-type", "text/html"}}, page, {}},
       "(401, text/html) is a web page: \"" + page + "\""},
      {{511, {{"content-type", "text/html"}}, page, {}},
       "(511, text/html) is a web page: \"" + page + "\""},
  };
  for (const auto& c : cases) {
    proxy.on("GET", "/api/v1/me", c.answer);
    const ProcessResult r = login_to(proxy.url());
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "error: GET /api/v1/me: the answer " + c.told + "; " + proxy.url() +
                         " may be a web page rather than the API's address\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(home_ / "config/orvellectl/config.toml"));
  }
}

// A list over three pages whose second holds a byte that is not UTF-8 shows every host, the byte
// as U+FFFD, and asks for the third page; a page that begins with a byte order mark is read as
// a browser reads it, without the mark.
TEST_F(AnswerNotJson, AListWhosePageHoldsAByteThatIsNotUtf8ShowsEveryItem) {
  FakePlatform platform(FakePlatform::Options{.tls = false});
  const auto host_page = [](const std::string& name, const std::string& next) {
    return "{\"items\": [{\"name\": \"" + name + "\", \"labels\": {}}], \"next_cursor\": " + next +
           "}";
  };
  platform.queue("GET", "/api/v1/hosts",
                 {ov::testing::json_answer("\xEF\xBB\xBF" + host_page("web-01", "\"p2\"")),
                  ov::testing::json_answer(host_page("caf\xe9-02", "\"p3\"")),
                  ov::testing::json_answer(host_page("db-03", "null"))});
  const ProcessResult r =
      ov::test::run_process(ORVELLECTL_BIN, options(home_, {"hosts"}, platform.url()));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("web-01"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("caf\uFFFD-02"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("db-03"), std::string::npos) << r.out;
  const auto requests = ov::testing::request_lines(platform.requests());
  EXPECT_EQ(requests, (std::vector<std::string>{"GET /api/v1/hosts?limit=1000",
                                                "GET /api/v1/hosts?limit=1000&cursor=p2",
                                                "GET /api/v1/hosts?limit=1000&cursor=p3"}));
}

}  // namespace
