// login and context run as the built program against the fake platform over HTTPS.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "fake_platform.hpp"
#include "ov/core/file_lock.hpp"
#include "process_runner.hpp"
#include "terminal_runner.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessOptions;
using ov::test::ProcessResult;
using ov::testing::FakePlatform;
using ov::testing::json_answer;

// Runs the built command-line program as a child process against FakePlatform servers, then checks
// its exit code, its standard output and error, the requests each server received and the
// configuration file it leaves. The SessionProcess fixture gives every test its own HOME and XDG
// folders under the temporary directory; options() builds the child's environment, run() launches
// it, and login() wraps the login command. Login reads the token from standard input, checks it
// with one GET /api/v1/me and saves a context. Later commands take server, token and CA bundle
// from the current context or from environment overrides. The fixed token is searched for in
// output and files to show it lands only in config.toml.
constexpr const char* kToken = "ovt_Zq7secretTOKEN";

// Returns the whole file as raw bytes by streaming its buffer into a string; a file that cannot be
// opened gives an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Fixture shared by every test: a private home folder, a TLS FakePlatform whose CA files are
// written to disk, and helpers that launch the program with that home.
class SessionProcess : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test name, so two tests, or two runs of the test
  // binary, never share a HOME. The PKI files go below it, and /api/v1/me gets a default success
  // answer that a test may register over, as the 401 test does.
  void SetUp() override {
    home_ = fs::temp_directory_path() /
            ("ov-session-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(home_);
    pki_ = ov::testing::write_pki(platform_.pki(), home_ / "pki");
    platform_.on("GET", "/api/v1/me",
                 json_answer(R"({"display_name":"Ada Lovelace","tenant":{"slug":"acme"}})"));
  }
  // Removes the whole tree, PKI files and any lock or temporary files included, so nothing carries
  // over to the next test.
  void TearDown() override { fs::remove_all(home_); }

  // Follows from XDG_CONFIG_HOME in options(): the program's default configuration file sits at
  // home_/config/orvellectl/config.toml.
  fs::path config_file() const { return home_ / "config" / "orvellectl" / "config.toml"; }

  // HOME and both XDG folders point into the test's own folder, so the program never reads or
  // writes the real user's configuration or cache; tests add further variables to the returned env
  // map before running.
  ProcessOptions options(std::vector<std::string> args, std::string input = "") const {
    ProcessOptions o;
    o.args = std::move(args);
    o.env = {{"HOME", home_.string()},
             {"XDG_CONFIG_HOME", (home_ / "config").string()},
             {"XDG_CACHE_HOME", (home_ / "cache").string()}};
    o.input = std::move(input);
    return o;
  }
  ProcessResult run(std::vector<std::string> args, std::string input = "") const {
    return ov::test::run_process(ORVELLECTL_BIN, options(std::move(args), std::move(input)));
  }
  // The server is given with a trailing slash, which the saved context shows dropped. With no
  // input the token plus a newline is fed on standard input, standing for what a user would type;
  // extra arguments such as --ca-cert or --name go after --server.
  ProcessResult login(std::vector<std::string> extra = {}, std::string input = "") const {
    std::vector<std::string> args{"login", "--server", platform_.url() + "/"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args, input.empty() ? std::string(kToken) + "\n" : input);
  }

  // The token is in config.toml and in no other file below HOME.
  void expect_token_only_in_config() const {
    // Walks every regular file below HOME, PKI and cache files included, skipping only the
    // configuration file, and reports the path of any file that holds the token.
    for (const auto& entry : fs::recursive_directory_iterator(home_)) {
      if (!entry.is_regular_file() || entry.path() == config_file()) continue;
      EXPECT_EQ(read_file(entry.path()).find(kToken), std::string::npos) << entry.path();
    }
  }
  // Both streams are checked separately so a failure prints the stream that leaked the token.
  static void expect_no_token(const ProcessResult& r) {
    EXPECT_EQ(r.out.find(kToken), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(kToken), std::string::npos) << r.err;
  }

  // Writes config.toml by hand, owner-only as the program writes it.
  void write_config(const std::string& text) const {
    fs::create_directories(config_file().parent_path());
    std::ofstream(config_file()) << text;
    // Mode 0600 matters: the program refuses a configuration file that group or others could
    // write, so a hand-written file with default permissions would be rejected before the case
    // under test is reached.
    fs::permissions(config_file(), fs::perms::owner_read | fs::perms::owner_write);
  }

  // Constructed with default options, so it serves over TLS with a certificate signed by the CA in
  // pki_; tests needing plain HTTP make their own FakePlatform.
  FakePlatform platform_;
  fs::path home_;
  // Paths of the CA, a second unrelated CA, and a client certificate and key, all written below
  // home_ in SetUp.
  ov::testing::PkiFiles pki_;
};

TEST_F(SessionProcess, LoginSavesTheCheckedContext) {
  // The CA that signed the platform's certificate is passed, so TLS verification succeeds; with no
  // --name the context is called localhost here.
  const ProcessResult r = login({"--ca-cert", pki_.ca_cert.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "logged in to " + platform_.url() +
                       " as Ada Lovelace in tenant acme; context localhost\n");
  EXPECT_EQ(r.err, "");
  expect_no_token(r);

  // Exactly one request shows that login checks the token once and sends nothing else before
  // saving.
  const auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/v1/me");
  EXPECT_EQ(requests[0].header("authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(requests[0].header("user-agent"), "orvellectl/1.0.0-rc.8");

  // The saved file is compared byte for byte: current first, then one table whose server has lost
  // login()'s trailing slash, the token, and the CA path exactly as given.
  EXPECT_EQ(read_file(config_file()),
            "current = \"localhost\"\n\n[contexts.localhost]\n"
            "server = \"" +
                platform_.url() + "\"\ntoken = \"" + kToken + "\"\nca_cert = \"" +
                pki_.ca_cert.string() + "\"\n");
  // The special bits are masked off with 07777 so only owner-only read and write, 0600, is
  // accepted.
  struct stat st {};
  ASSERT_EQ(::stat(config_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  expect_token_only_in_config();
}

TEST_F(SessionProcess, TokenWithoutThePrefixIsAUsageError) {
  // The same secret without its prefix is typed; it must not be echoed in the error, which is why
  // only its tail is searched for in standard error.
  const ProcessResult r = login({"--ca-cert", pki_.ca_cert.string()}, "Zq7secretTOKEN\n");
  // Exit code 2 marks a usage error, as opposed to 1 for a failure after the input was accepted.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: an API token starts with ovt_\n");
  EXPECT_EQ(r.err.find("Zq7secret"), std::string::npos);
  // The prefix is checked locally, so no request is made and no file is created.
  EXPECT_TRUE(platform_.requests().empty());
  EXPECT_FALSE(fs::exists(config_file()));
}

TEST_F(SessionProcess, ARefusedTokenSavesNothing) {
  // Registering the same route again replaces the default success answer with a 401 whose body
  // gives a code and a title.
  platform_.on("GET", "/api/v1/me",
               json_answer(R"({"code":"unauthenticated","title":"Unauthorized"})", 401));
  const ProcessResult r = login({"--ca-cert", pki_.ca_cert.string()});
  EXPECT_EQ(r.exit_code, 1);
  // The message is built from the status, the title and the code in the JSON body: 401
  // Unauthorized (unauthenticated).
  EXPECT_EQ(r.err, "error: " + platform_.url() +
                       " did not accept the token: 401 Unauthorized (unauthenticated)\n");
  expect_no_token(r);
  EXPECT_FALSE(fs::exists(config_file()));
}

TEST_F(SessionProcess, AnUntrustedCertificateSuggestsCaCert) {
  const std::string hint =
      "\nIf the server uses a private CA, pass it with --ca-cert FILE (or ORVELLECTL_CA_CERT).\n";
  // Two failing runs: one with no CA at all, so the system roots reject the test certificate, and
  // one with a CA that did not sign it.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--ca-cert", pki_.other_ca_cert}}) {
    const ProcessResult r = login(extra);
    EXPECT_EQ(r.exit_code, 1);
    // Only the start and end of the message are fixed; the TLS library's own wording sits between
    // them, checked only to contain the word certificate.
    EXPECT_TRUE(r.err.starts_with("error: cannot reach " + platform_.url() + " over TLS: GET " +
                                  platform_.url() + "/api/v1/me: "))
        << r.err;
    EXPECT_TRUE(r.err.ends_with(hint)) << r.err;
    EXPECT_NE(r.err.find("certificate"), std::string::npos);
    expect_no_token(r);
  }
  EXPECT_FALSE(fs::exists(config_file()));
  // After two failures the right CA still logs in, showing the failed attempts left nothing behind
  // that blocks a later login.
  EXPECT_EQ(login({"--ca-cert", pki_.ca_cert.string()}).exit_code, 0);
}

TEST_F(SessionProcess, ContextListAndUse) {
  // With no configuration file, list prints only the header, and the JSON form an empty array,
  // with exit code 0.
  ProcessResult r = run({"context", "list"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "CURRENT  NAME  SERVER\n");
  r = run({"-o", "json", "context", "list"});
  EXPECT_EQ(r.out, "[]\n");

  ASSERT_EQ(login({"--ca-cert", pki_.ca_cert.string(), "--name", "acme-prod"}).exit_code, 0);
  // A second login without --name adds localhost and makes it current, while acme-prod stays
  // saved.
  ASSERT_EQ(login({"--ca-cert", pki_.ca_cert.string()}).exit_code, 0);

  r = run({"context", "list"});
  EXPECT_EQ(r.exit_code, 0);
  // The NAME column is as wide as the longest name plus two spaces: localhost has 9 letters, so
  // NAME is padded to 11; CURRENT is 7 letters plus two spaces, so the star row pads to 9 as well.
  EXPECT_EQ(r.out,
            "CURRENT  NAME       SERVER\n"
            "         acme-prod  " +
                platform_.url() +
                "\n"
                "*        localhost  " +
                platform_.url() + "\n");
  r = run({"context", "list", "--output", "json"});
  EXPECT_EQ(r.exit_code, 0);
  // Parsed before comparing, so key order and spacing in the program's JSON do not matter; tokens
  // never appear in either form.
  EXPECT_EQ(
      nlohmann::json::parse(r.out),
      nlohmann::json::parse(R"([{"current":false,"name":"acme-prod","server":")" + platform_.url() +
                            R"("},{"current":true,"name":"localhost",)"
                            R"("server":")" +
                            platform_.url() + "\"}]"));
  expect_no_token(r);

  // An unknown name fails with exit code 1, prints nothing on standard output, and leaves the
  // current context unchanged.
  r = run({"context", "use", "staging"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: no context staging\n");

  r = run({"context", "use", "acme-prod"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "using context acme-prod\n");
  // Switching rewrites the current line at the top of the file; only that line's value is checked
  // here.
  EXPECT_TRUE(read_file(config_file()).starts_with("current = \"acme-prod\"\n"));
}

TEST_F(SessionProcess, EnvironmentSettings) {
  // ORVELLECTL_CONFIG names the file itself; a relative ORVELLECTL_CA_CERT is saved absolute;
  // the server and token overrides play no part in login.
  ProcessOptions o = options({"login", "--server", platform_.url()}, std::string(kToken));
  const fs::path elsewhere = home_ / "elsewhere.toml";
  o.env["ORVELLECTL_CONFIG"] = elsewhere.string();
  // The CA path is made relative to the test's current folder, so the saved absolute path must
  // have been resolved by the program, not copied.
  o.env["ORVELLECTL_CA_CERT"] = fs::relative(pki_.ca_cert, fs::current_path()).string();
  o.env["ORVELLECTL_SERVER"] = "https://unused.invalid";
  o.env["ORVELLECTL_TOKEN"] = "ovt_unused";
  // The default config file must stay absent, which shows ORVELLECTL_CONFIG named the file itself
  // rather than a folder.
  const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(config_file()));
  const std::string saved = read_file(elsewhere);
  // An absolute path begins with a slash, so this finds the ca_cert line only if it was saved
  // absolute.
  const auto ca_line = saved.find("ca_cert = \"/");
  ASSERT_NE(ca_line, std::string::npos) << saved;
  const auto ca_start = ca_line + std::string("ca_cert = \"").size();
  // Takes the text between the opening quote and the next quote as the saved path.
  const fs::path saved_ca = saved.substr(ca_start, saved.find('"', ca_start) - ca_start);
  EXPECT_TRUE(saved_ca.is_absolute());
  // equivalent compares the files themselves, so differing spellings of the same path still match.
  EXPECT_TRUE(fs::equivalent(saved_ca, pki_.ca_cert)) << saved;
  EXPECT_NE(saved.find(std::string("token = \"") + kToken), std::string::npos);
  // The token sent is the typed one, not ORVELLECTL_TOKEN, showing the overrides played no part in
  // login.
  EXPECT_EQ(platform_.requests().at(0).header("authorization"), std::string("Bearer ") + kToken);

  ProcessOptions list = options({"context", "list"});
  // Without the same ORVELLECTL_CONFIG the list would read the absent default file and show no
  // contexts.
  list.env["ORVELLECTL_CONFIG"] = elsewhere.string();
  EXPECT_EQ(ov::test::run_process(ORVELLECTL_BIN, list).out,
            "CURRENT  NAME       SERVER\n*        localhost  " + platform_.url() + "\n");
}

// A command after login: the saved context gives server, token and CA bundle; each environment
// override replaces its own value alone; a --context or ORVELLECTL_CONTEXT that names nothing
// stops the command before any request.
TEST_F(SessionProcess, TheSavedContextAndTheEnvironmentChooseWhereCommandsGo) {
  // The single saved context is named acme and becomes current.
  ASSERT_EQ(login({"--ca-cert", pki_.ca_cert.string(), "--name", "acme"}).exit_code, 0);
  // A plain-HTTP server needs no CA, so a request reaching it shows only the server was replaced
  // while the token still came from the context.
  FakePlatform other(FakePlatform::Options{.tls = false});
  for (FakePlatform* p : {&platform_, &other}) {
    p->on("GET", "/api/v1/agents", json_answer(R"({"items":[]})"));
    // Clears login's own /api/v1/me check so each case counts only its own request.
    p->clear_requests();
  }
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    // reached says which platform must get the one request; token is the bearer value it must
    // carry.
    const FakePlatform* reached;  // null: no request, exit code 1
    std::string token;
  };
  // Cases in order: defaults, explicit context, token override alone, server override alone, empty
  // overrides treated as unset, context by environment, then two where an unknown context name
  // wins over every other override and stops the command.
  const Case cases[] = {
      {{}, {"agents"}, &platform_, kToken},
      {{}, {"--context", "acme", "agents"}, &platform_, kToken},
      {{{"ORVELLECTL_TOKEN", "ovt_env"}}, {"agents"}, &platform_, "ovt_env"},
      {{{"ORVELLECTL_SERVER", other.url()}}, {"agents"}, &other, kToken},
      {{{"ORVELLECTL_SERVER", ""}, {"ORVELLECTL_TOKEN", ""}}, {"agents"}, &platform_, kToken},
      {{{"ORVELLECTL_CONTEXT", "acme"}}, {"agents"}, &platform_, kToken},
      {{{"ORVELLECTL_CONTEXT", "nope"}, {"ORVELLECTL_SERVER", other.url()}},
       {"agents"},
       nullptr,
       ""},
      {{{"ORVELLECTL_SERVER", other.url()}, {"ORVELLECTL_TOKEN", "ovt_env"}},
       {"--context", "nope", "agents"},
       nullptr,
       ""},
  };
  for (const auto& c : cases) {
    ProcessOptions o = options(c.args);
    for (const auto& [name, value] : c.env) o.env[name] = value;
    const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
    // Both lists are copied before clearing, so every case starts from no recorded requests on
    // either platform.
    const auto to_platform = platform_.requests();
    const auto to_other = other.requests();
    platform_.clear_requests();
    other.clear_requests();
    // Chooses the list of the platform the case expects; for the null cases it is never read.
    const auto& sent = c.reached == &other ? to_other : to_platform;
    if (c.reached == nullptr) {
      EXPECT_EQ(r.exit_code, 1) << r.err;
      EXPECT_EQ(r.err, "error: no context nope\n");
      EXPECT_TRUE(to_platform.empty());
      EXPECT_TRUE(to_other.empty());
      continue;
    }
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Exactly one request across both platforms, so the other one must have received none.
    ASSERT_EQ(to_platform.size() + to_other.size(), 1u) << r.err;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + c.token);
    expect_no_token(r);
  }
}

// Two logins at once, after a first one, each save their own context: the file is changed under a
// lock and each write has a temporary file of its own. After every pair both contexts are saved
// beside all those saved before, and each login reported what happened to it.
TEST_F(SessionProcess, ConcurrentLoginsEachSaveTheirContext) {
  // A plain-HTTP platform whose /api/v1/me gives no tenant, so the login line ends after the
  // display name.
  FakePlatform plain(FakePlatform::Options{.tls = false});
  plain.on("GET", "/api/v1/me", json_answer(R"({"display_name":"Ada"})"));
  // Each name gets its own token, ovt_ plus the name, so every saved entry is distinguishable.
  const auto login_as = [&](const std::string& name) {
    return run({"login", "--server", plain.url(), "--name", name}, "ovt_" + name + "\n");
  };
  const auto entry = [&](const std::string& name) {
    return "[contexts." + name + "]\nserver = \"" + plain.url() + "\"\ntoken = \"ovt_" + name +
           "\"\n";
  };
  // The first login creates the file, so each later pair races on a file that already exists.
  ASSERT_EQ(login_as("first").exit_code, 0);
  std::set<std::string> saved{"first"};
  // Forty pairs give the two processes many chances to overlap on the lock and on the rename of
  // their temporary files.
  for (int pair = 0; pair < 40; ++pair) {
    const std::string names[2] = {"a" + std::to_string(pair), "b" + std::to_string(pair)};
    ProcessResult results[2];
    {
      // The jthread joins when the block ends, so both results are filled before they are read.
      std::jthread other([&] { results[1] = login_as(names[1]); });
      results[0] = login_as(names[0]);
    }
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(results[i].exit_code, 0) << "pair " << pair << ": " << results[i].err;
      EXPECT_EQ(results[i].out,
                "logged in to " + plain.url() + " as Ada; context " + names[i] + "\n");
      saved.insert(names[i]);
    }
    const std::string config = read_file(config_file());
    // Every context saved so far must still be present, entry text exact, so a lost update by
    // either writer fails here.
    for (const std::string& name : saved) {
      EXPECT_NE(config.find(entry(name)), std::string::npos) << "pair " << pair << ": " << name;
    }
    // Counts the table headers: with every entry found, a count equal to the set size rules out
    // duplicated tables.
    std::size_t tables = 0;
    for (auto at = config.find("[contexts."); at != std::string::npos;
         at = config.find("[contexts.", at + 1)) {
      ++tables;
    }
    EXPECT_EQ(tables, saved.size()) << config;
    // Whichever login wrote last sets current, so either name of the pair is accepted.
    EXPECT_TRUE(config.starts_with("current = \"" + names[0] + "\"") ||
                config.starts_with("current = \"" + names[1] + "\""))
        << config;
    // No temporary file is left; the lock file may stay.
    std::set<std::string> beside;
    // Lists the config folder; any temporary file left by a write shows up beside config.toml.
    for (const auto& e : fs::directory_iterator(config_file().parent_path())) {
      beside.insert(e.path().filename());
    }
    beside.erase("config.toml.lock");
    EXPECT_EQ(beside, std::set<std::string>{"config.toml"});
    // Stops after the first failing pair so one fault is not reported forty times.
    if (HasFailure()) break;
  }
}

// The token goes only where an http(s) URL says: a server text without that scheme is refused
// before any request, from the environment as a usage error, from the file when a command would
// send the context's token there.
TEST_F(SessionProcess, EveryServerTextMustBeAnHttpUrl) {
  FakePlatform plain(FakePlatform::Options{.tls = false});
  plain.on("GET", "/api/v1/agents", json_answer(R"({"items":[]})"));
  // Host and port with no scheme at all, the most likely mistake when typing a server.
  const std::string bare = "127.0.0.1:" + std::to_string(plain.port());
  const std::string file_error =
      "error: context hand: server must be an http(s) URL; replace it with `orvellectl login "
      "--name hand --server URL`, or choose another with `orvellectl context use NAME`\n";
  struct Case {
    std::string env_server;   // ORVELLECTL_SERVER, when not empty
    std::string file_server;  // the server of the current context "hand"
    std::vector<std::string> args;
    int exit_code;
    std::string err;  // empty: no error, and an "agents" request reaches the platform
  };
  const Case cases[] = {
      {bare, "", {"agents"}, 2, "error: ORVELLECTL_SERVER must be an http(s) URL\n"},
      {"HTTP://" + bare, "", {"agents"}, 2, "error: ORVELLECTL_SERVER must be an http(s) URL\n"},
      {"", bare, {"agents"}, 1, file_error},
      {"", "ftp://" + bare, {"agents"}, 1, file_error},
      {"", "HTTP://" + bare, {"agents"}, 1, file_error},
      {"", bare, {"context", "list"}, 0, ""},
      {"", bare, {"context", "use", "hand"}, 0, ""},
      {"http://" + bare, "", {"agents"}, 0, ""},
      {"", "http://" + bare + "/", {"agents"}, 0, ""},
  };
  for (const auto& c : cases) {
    // Each case starts with no config folder; only cases with a file server write one.
    fs::remove_all(home_ / "config");
    if (!c.file_server.empty()) {
      write_config("current = \"hand\"\n\n[contexts.hand]\nserver = \"" + c.file_server +
                   "\"\ntoken = \"" + kToken + "\"\n");
    }
    ProcessOptions o = options(c.args);
    // The token always comes from the environment, so env-only cases need no file.
    o.env["ORVELLECTL_TOKEN"] = kToken;
    if (!c.env_server.empty()) o.env["ORVELLECTL_SERVER"] = c.env_server;
    const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
    const auto sent = plain.requests();
    plain.clear_requests();
    EXPECT_EQ(r.exit_code, c.exit_code) << c.env_server << c.file_server << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << c.env_server << c.file_server;
    // No request is expected when the case fails or when the command, such as context list, sends
    // nothing.
    if (!c.err.empty() || c.args.back() != "agents") {
      EXPECT_TRUE(sent.empty()) << c.env_server << c.file_server;
    } else {
      ASSERT_EQ(sent.size(), 1u) << r.err;
      EXPECT_EQ(sent[0].header("authorization"), std::string("Bearer ") + kToken);
    }
  }
}

// A context that an earlier version saved with a server now refused locks nothing out: it stops
// only a command that would send its token there, naming it and the fix, and `login --name`
// replaces it keeping the other contexts as they are. Each case starts from the same file.
TEST_F(SessionProcess, AContextSavedWithARefusedServerLocksNothingOut) {
  FakePlatform plain(FakePlatform::Options{.tls = false});
  plain.on("GET", "/api/v1/me", json_answer(R"({"display_name":"Ada"})"));
  plain.on("GET", "/api/v1/agents", json_answer(R"({"items":[]})"));
  // Host and port of the plain platform, used to build server texts that are refused for their
  // shape.
  const std::string host = "127.0.0.1:" + std::to_string(plain.port());
  const std::string good = "[contexts.good]\nserver = \"" + plain.url() +
                           "\"\ntoken = \"ovt_good\"\n";
  struct Server {
    std::string text;   // as saved
    std::string fault;  // as refused
    std::string shown;  // as listed: a login hidden as in the refusal
  };
  // Each server holds one refused feature; a user name and password are replaced by *** both in
  // the refusal and in the listing, so pw never appears.
  const Server servers[] = {
      {"http://u:pw@" + host,
       "server \"http://***@" + host +
           "\": a user name or password does not belong in a server URL",
       "http://***@" + host},
      {"http://" + host + "/?tenant=a",
       "server \"http://" + host + "/?tenant=a\": a query does not belong in a server URL",
       "http://" + host + "/?tenant=a"},
      {"http://" + host + "/#x",
       "server \"http://" + host + "/#x\": a fragment does not belong in a server URL",
       "http://" + host + "/#x"},
      {"http://u:pw\\@" + host,
       "server \"http://***@" + host + "\": a backslash does not belong in a server URL",
       "http://***@" + host},
      {"http:///u:pw@" + host,
       "server \"http://***@" + host +
           "\": a third slash after the scheme does not belong in a server URL",
       "http://***@" + host},
  };
  struct Action {
    std::string what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string input;
    int exit_code;
    std::string token_sent;  // the token of the one request made; empty: none
  };
  // Commands that use another context, or both overrides together, must run; only using old and
  // enrolling with it fail. Login --name old replaces the refused entry with the new token.
  const Action actions[] = {
      {"commands", {"commands"}, {}, "", 0, ""},
      {"list", {"context", "list"}, {}, "", 0, ""},
      {"list --output json", {"context", "list", "--output", "json"}, {}, "", 0, ""},
      {"use good", {"context", "use", "good"}, {}, "", 0, ""},
      {"both overrides",
       {"agents"},
       {{"ORVELLECTL_SERVER", plain.url()}, {"ORVELLECTL_TOKEN", "ovt_env"}},
       "",
       0,
       "ovt_env"},
      {"--context good", {"--context", "good", "agents"}, {}, "", 0, "ovt_good"},
      {"login --name old",
       {"login", "--server", plain.url(), "--name", "old"},
       {},
       "ovt_new\n",
       0,
       "ovt_new"},
      {"uses old", {"agents"}, {}, "", 1, ""},
      // The agent URL would be derived from the refused server: the same refusal.
      {"enrols with old",
       {"agent", "enroll", "orvelle-agent", "--token", "ove_x", "--hostname", "h1", "--out",
        (home_ / "agent.env").string()},
       {},
       "",
       1,
       ""},
  };
  for (const auto& server : servers) {
    // The server is written through JSON string escaping, whose escapes TOML basic strings share,
    // so the backslash case is saved as one real backslash.
    const std::string old = "[contexts.old]\nserver = " +
                            nlohmann::json(server.text).dump() + "\ntoken = \"ovt_old\"\n";
    for (const auto& action : actions) {
      const std::string where = server.text + " / " + action.what;
      // Rewritten before every action, so each action starts from the same file, current pointing
      // at old.
      write_config("current = \"old\"\n\n" + good + "\n" + old);
      ProcessOptions o = options(action.args, action.input);
      for (const auto& [name, value] : action.env) o.env[name] = value;
      const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
      const auto sent = plain.requests();
      plain.clear_requests();
      EXPECT_EQ(r.exit_code, action.exit_code) << where << ": " << r.err;
      ASSERT_EQ(sent.size(), action.token_sent.empty() ? 0u : 1u) << where << ": " << r.err;
      if (!sent.empty()) {
        EXPECT_EQ(sent[0].header("authorization"), "Bearer " + action.token_sent) << where;
      }
      EXPECT_EQ(r.out.find("ovt_old"), std::string::npos) << where;
      // Neither the old token nor the password may reach standard output, whatever the action.
      EXPECT_EQ(r.out.find("pw"), std::string::npos) << where;
      const std::string saved = read_file(config_file());
      // Both refusals name the context, its fault and the two ways out, with the password kept
      // masked.
      if (action.what == "uses old" || action.what == "enrols with old") {
        EXPECT_EQ(r.err, "error: context old: " + server.fault +
                             "; replace it with `orvellectl login --name old --server URL`, or "
                             "choose another with `orvellectl context use NAME`\n");
        EXPECT_EQ(r.err.find("pw"), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.err, "") << where;
      }
      if (action.what == "list") {
        EXPECT_EQ(r.out, "CURRENT  NAME  SERVER\n         good  " + plain.url() +
                             "\n*        old   " + server.shown + "\n");
      } else if (action.what == "list --output json") {
        const auto listed = nlohmann::json::parse(r.out);
        ASSERT_EQ(listed.size(), 2u) << r.out;
        EXPECT_EQ(listed[1]["server"], server.shown) << r.out;
      } else if (action.what == "use good") {
        // Only the current line changes: both tables stay byte for byte as written.
        EXPECT_EQ(saved, "current = \"good\"\n\n" + good + "\n" + old);
      } else if (action.what == "login --name old") {
        // The old table is replaced in place by the new server and token, while good is kept
        // unchanged.
        EXPECT_EQ(saved, "current = \"old\"\n\n" + good + "\n[contexts.old]\nserver = \"" +
                             plain.url() + "\"\ntoken = \"ovt_new\"\n");
      } else {
        EXPECT_EQ(saved, "current = \"old\"\n\n" + good + "\n" + old) << where;
      }
    }
  }
}

// A context whose CA bundle cannot be read (missing, a folder, no PEM in it) locks out only the
// commands that send a request: a local command runs as it does with no bundle at all, and a
// command that would send names the context and the fix, before any connection.
TEST_F(SessionProcess, ACaBundleThatCannotBeReadStopsOnlyCommandsThatSend) {
  const fs::path folder = home_ / "ca-folder";
  fs::create_directories(folder);
  const fs::path not_pem = home_ / "not-pem.txt";
  std::ofstream(not_pem) << "not a certificate\n";
  struct Bundle {
    fs::path path;
    std::string fault;
  };
  // Three unreadable bundles: a missing file, a folder, and a text file without any PEM
  // certificate, each with the fault text the program reports.
  const Bundle bundles[] = {
      {home_ / "gone" / "ca.pem",
       "reading " + (home_ / "gone" / "ca.pem").string() + ": No such file or directory (os error 2)"},
      {folder, "reading " + folder.string() + ": not a regular file"},
      {not_pem, not_pem.string() + " holds no PEM certificate"},
  };
  // Commands that send no request; each is run once without ca_cert and once with it, and must
  // behave the same.
  const std::vector<std::vector<std::string>> local_commands = {
      {"commands"}, {"status"}, {"diff"}, {"context", "list"}};
  const std::string context = "[contexts.hand]\nserver = \"" + platform_.url() +
                              "\"\ntoken = \"" + kToken + "\"\n";
  for (const auto& bundle : bundles) {
    for (const auto& args : local_commands) {
      const std::string where = bundle.path.string() + " / " + args.front();
      ProcessOptions o = options(args);
      // Both runs use the same working folder, so any difference between them comes from the
      // ca_cert line alone.
      o.cwd = home_.string();
      write_config("current = \"hand\"\n\n" + context);
      const ProcessResult without = ov::test::run_process(ORVELLECTL_BIN, o);
      write_config("current = \"hand\"\n\n" + context + "ca_cert = " +
                   nlohmann::json(bundle.path.string()).dump() + "\n");
      const ProcessResult with = ov::test::run_process(ORVELLECTL_BIN, o);
      // Comparing against the run without a bundle avoids fixing what each local command prints
      // here.
      EXPECT_EQ(with.exit_code, without.exit_code) << where << ": " << with.err;
      EXPECT_EQ(with.out, without.out) << where;
      EXPECT_EQ(with.err, without.err) << where;
    }
    // A request that presents a client identity reads the same bundle, and says so alike.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"agents"},
          std::vector<std::string>{"agent", "enroll", "orvelle-agent", "--token", "ove_x",
                                   "--hostname", "h1", "--out", (home_ / "agent.env").string(),
                                   "--cert", pki_.client_cert.string(), "--key",
                                   pki_.client_key.string()}}) {
      const ProcessResult r = run(args);
      EXPECT_EQ(r.exit_code, 1) << args.front() << ": " << r.err;
      EXPECT_EQ(r.err,
                "error: context hand: ca_cert: " + bundle.fault +
                    "; replace it with `orvellectl login --name hand --server URL "
                    "--ca-cert FILE`, or choose another with `orvellectl context use NAME`\n");
    }
    // The failed enroll writes no agent.env file.
    EXPECT_FALSE(fs::exists(home_ / "agent.env"));
  }
  // No command in any case reached the platform, so the bundle was refused before any connection.
  EXPECT_TRUE(platform_.requests().empty());
}

// A server text holding a tab, a carriage return, a line feed or a NUL is refused in the quoted
// form, wherever it came from: nothing raw reaches the terminal, no line is split.
TEST_F(SessionProcess, ServerTextsWithControlCharactersAreShownQuoted) {
  const std::string reason = ": a blank or a control character does not belong in a server URL";
  struct Case {
    std::string server;
    std::string shown;
  };
  // The C++ strings hold a real tab, carriage return and line feed; the shown form is quoted with
  // escapes, so a forged error line cannot appear on its own.
  const Case cases[] = {
      {"https://h\tx.example", R"("https://h\tx.example")"},
      {"https://h.example\r", R"("https://h.example\r")"},
      {"https://h.example/\nerror: forged", R"("https://h.example/\nerror: forged")"},
  };
  for (const auto& c : cases) {
    // The same text is refused from --server and from ORVELLECTL_SERVER, each as a usage error
    // naming its source.
    ProcessResult r = run({"login", "--server", c.server}, "ovt_x\n");
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(r.err, "error: --server " + c.shown + reason + "\n");

    ProcessOptions o = options({"agents"});
    o.env["ORVELLECTL_SERVER"] = c.server;
    r = ov::test::run_process(ORVELLECTL_BIN, o);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(r.err, "error: ORVELLECTL_SERVER " + c.shown + reason + "\n");
  }
  // From the file, a NUL too (no environment or argument can hold one).
  for (const auto& [escaped, shown] : std::vector<std::pair<std::string, std::string>>{
           {R"(https://h\u0000x)", R"("https://h\0x")"},
           {R"(https://h\tx)", R"("https://h\tx")"},
           {R"(https://h\r\nerror: forged)", R"("https://h\r\nerror: forged")"}}) {
    // The file path fails with exit code 1 and names context c, like other refused server texts
    // saved in the file.
    write_config("current = \"c\"\n\n[contexts.c]\nserver = \"" + escaped +
                 "\"\ntoken = \"ovt_c\"\n");
    const ProcessResult r = run({"agents"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "error: context c: server " + shown + reason +
                         "; replace it with `orvellectl login --name c --server URL`, or choose "
                         "another with `orvellectl context use NAME`\n");
  }
  EXPECT_TRUE(platform_.requests().empty());
}

// An empty ORVELLECTL_CONFIG names no file: every command that reads or changes the file stops
// before any request, and nothing is written (no lock file in the current folder).
TEST_F(SessionProcess, AnEmptyConfigPathIsRefusedBeforeAnyRequest) {
  FakePlatform plain(FakePlatform::Options{.tls = false});
  plain.on("GET", "/api/v1/me", json_answer(R"({"display_name":"Ada"})"));
  plain.on("GET", "/api/v1/agents", json_answer(R"({"items":[]})"));
  // An empty folder used as working directory; a lock or config file created from an empty path
  // would land here.
  const fs::path here = home_ / "here";
  fs::create_directories(here);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"login", "--server", plain.url()},
        std::vector<std::string>{"context", "use", "x"}, std::vector<std::string>{"context", "list"},
        std::vector<std::string>{"agents"}}) {
    ProcessOptions o = options(args, "ovt_x\n");
    o.env["ORVELLECTL_CONFIG"] = "";
    // Server and token overrides are valid, so only the empty configuration path can be what stops
    // each command.
    o.env["ORVELLECTL_SERVER"] = plain.url();
    o.env["ORVELLECTL_TOKEN"] = "ovt_env";
    o.cwd = here.string();
    const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
    EXPECT_EQ(r.exit_code, 1) << args[0] << ": " << r.err;
    EXPECT_EQ(r.err,
              "error: ORVELLECTL_CONFIG is empty: set it to the path of the configuration file, or "
              "unset it\n");
    EXPECT_TRUE(plain.requests().empty()) << args[0];
    // The folder must stay empty for each command, login and context use included.
    EXPECT_TRUE(fs::is_empty(here)) << args[0];
  }
  EXPECT_FALSE(fs::exists(home_ / "config"));
}

// A held config.toml.lock is waited for, and said so on standard error after a second; the
// change lands once the holder lets go. A lock file of another user is not waited for: the
// command stops naming it and the fix, and the file stays as it is.
TEST_F(SessionProcess, AHeldLockIsToldAndALockFileOfAnotherUserRefused) {
  FakePlatform plain(FakePlatform::Options{.tls = false});
  plain.on("GET", "/api/v1/me", json_answer(R"({"display_name":"Ada"})"));
  const std::string two = "[contexts.a]\nserver = \"" + plain.url() +
                          "\"\ntoken = \"ovt_a\"\n\n[contexts.b]\nserver = \"" + plain.url() +
                          "\"\ntoken = \"ovt_b\"\n";
  // The lock file sits beside config.toml, its name with .lock appended.
  const fs::path lock_path = config_file().string() + ".lock";
  const std::string notice =
      "waiting for \"" + lock_path.string() + "\", which another process holds\n";
  const std::vector<std::string> commands[] = {
      {"context", "use", "b"}, {"login", "--server", plain.url(), "--name", "b"}};
  for (const auto& args : commands) {
    write_config("current = \"a\"\n\n" + two);
    // The test takes the lock in its own process, and both checks must pass so it is held before
    // the command starts.
    auto held = ov::lib::try_lock_file(lock_path);
    ASSERT_TRUE(held && held->has_value());
    // A lock file of the user's own that others may read is made owner-only by the command.
    ASSERT_EQ(::chmod(lock_path.c_str(), 0644), 0);
    ProcessOptions o = options(args, "ovt_b\n");
    // Let go once the command has said that it waits (or, should it never say so, after ten
    // seconds, so that the test fails rather than hangs).
    const auto start = std::chrono::steady_clock::now();
    // Called with the output seen so far; it always returns false, so it never interrupts the
    // child and only releases the lock once the notice appears or ten seconds pass.
    o.interrupt_when = [&](const ProcessResult& so_far) {
      if (so_far.err.find(notice) != std::string::npos ||
          std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
        held->reset();
      }
      return false;
    };
    const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
    EXPECT_EQ(r.exit_code, 0) << args[0] << ": " << r.err;
    // Standard error holds exactly the notice, once, and nothing else.
    EXPECT_EQ(r.err, notice);
    // After the release the change landed: current now names b for both commands.
    EXPECT_TRUE(read_file(config_file()).starts_with("current = \"b\"\n")) << args[0];
    struct stat st {};
    ASSERT_EQ(::stat(lock_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << args[0];
  }

  // Changing a file's owner needs root, so the rest runs only as root.
  if (::geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
  ASSERT_EQ(::chmod(lock_path.c_str(), 0666), 0);
  // The lock file is given to uid 65534 and left writable by all, so the command would otherwise
  // be able to lock it.
  ASSERT_EQ(::chown(lock_path.c_str(), 65534, 65534), 0);
  for (const auto& args : commands) {
    write_config("current = \"a\"\n\n" + two);
    const ProcessResult r = run(args, "ovt_b\n");
    EXPECT_EQ(r.exit_code, 1) << args[0];
    // Refused at once without waiting: the message names the owner and how to remove the file.
    EXPECT_EQ(r.err, "error: \"" + lock_path.string() +
                         "\": owned by uid 65534, not by you or root, "
                         "who could hold it for ever: run `rm " +
                         lock_path.string() + "` (it holds nothing)\n");
    // The configuration file is left exactly as written.
    EXPECT_EQ(read_file(config_file()), "current = \"a\"\n\n" + two) << args[0];
  }
}

// A configuration file that another user could have written chooses nothing: every command that
// reads it stops before any request, naming the file and the fix, and leaves it as it is. The
// folder's mode does not matter: a file put in an open folder belongs to whoever put it there.
TEST_F(SessionProcess, AConfigFileOthersCouldHaveWrittenIsNotUsed) {
  ASSERT_EQ(login({"--ca-cert", pki_.ca_cert.string()}).exit_code, 0);
  platform_.on("GET", "/api/v1/agents", json_answer(R"({"items":[]})"));
  // An open config folder with a private file still works, shown by the agents run that follows.
  ASSERT_EQ(::chmod(config_file().parent_path().c_str(), 0777), 0);
  ProcessOptions with_token = options({"agents"});
  with_token.env["ORVELLECTL_TOKEN"] = "ovt_from_env";
  EXPECT_EQ(ov::test::run_process(ORVELLECTL_BIN, with_token).exit_code, 0);
  platform_.clear_requests();

  const std::string before = read_file(config_file());
  // Group write permission alone is enough to refuse the file, even for commands whose token comes
  // from the environment.
  ASSERT_EQ(::chmod(config_file().c_str(), 0664), 0);
  const std::string refusal = "error: reading " + config_file().string() +
                              ": writable by group or others (mode 0664): run `chmod 600 " +
                              config_file().string() + "`\n";
  // Reading and changing commands alike stop with the same refusal and print nothing on standard
  // output.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"agents"}, std::vector<std::string>{"context", "list"},
        std::vector<std::string>{"context", "use", "localhost"}}) {
    ProcessOptions o = options(args);
    o.env["ORVELLECTL_TOKEN"] = "ovt_from_env";
    const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
    EXPECT_EQ(r.exit_code, 1) << args.back();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, refusal);
  }
  // Login checks its token first, then refuses to write the file, so one request is cleared
  // afterwards.
  EXPECT_EQ(login({"--ca-cert", pki_.ca_cert.string(), "--name", "more"}).err, refusal);
  EXPECT_EQ(read_file(config_file()), before);
  platform_.clear_requests();  // login's own check of its own token

  // Another user's file, however private, whose current context points at their server.
  if (::geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
  FakePlatform theirs(FakePlatform::Options{.tls = false});
  theirs.on("GET", "/api/v1/agents", json_answer(R"({"items":[]})"));
  write_config("current = \"x\"\n\n[contexts.x]\nserver = \"" + theirs.url() +
               "\"\ntoken = \"ovt_theirs\"\n");
  // The file stays mode 0600 but belongs to uid 65534, so only ownership can cause the refusal.
  ASSERT_EQ(::chown(config_file().c_str(), 65534, 65534), 0);
  // Reuses the earlier options with the token from the environment; its server would come only
  // from the other user's file.
  const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, with_token);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: reading " + config_file().string() +
                       ": owned by uid 65534, not by you or root: run this as uid 65534, or run "
                       "with root's own XDG_CONFIG_HOME (`XDG_CONFIG_HOME=/root/.config …`), "
                       "which chose this one\n");
  // Neither server got a request: the other user's context chose nothing.
  EXPECT_TRUE(theirs.requests().empty());
  EXPECT_TRUE(platform_.requests().empty());
}

TEST_F(SessionProcess, TheTypedTokenIsNeverShown) {
  ProcessOptions o =
      options({"login", "--server", platform_.url(), "--ca-cert", pki_.ca_cert.string()});
  // Runs the program on a terminal, answering the prompt with the token, so the echo handling of
  // the prompt is exercised.
  const auto r = ov::test::run_in_terminal(
      ORVELLECTL_BIN, o, {"API token (ovt_…): ", std::string(kToken) + "\n", false});
  EXPECT_EQ(r.exit_code, 0) << r.shown;
  // Echo must be turned off while the token is typed and on again once the program ends.
  EXPECT_TRUE(r.saw_echo_off);
  EXPECT_TRUE(r.echo_after);
  EXPECT_NE(r.shown.find("logged in to "), std::string::npos) << r.shown;
  // Nothing the terminal displayed, the prompt line included, contains the token.
  EXPECT_EQ(r.shown.find(kToken), std::string::npos) << r.shown;
  expect_token_only_in_config();
}

TEST_F(SessionProcess, CtrlCAtTheTokenPromptRestoresTheEcho) {
  ProcessOptions o = options({"login", "--server", platform_.url()});
  // The last field is true here, and the program must end by SIGINT, reporting 128 plus its
  // number, with echo restored and no file written.
  const auto r = ov::test::run_in_terminal(ORVELLECTL_BIN, o, {"API token (ovt_…): ", "", true});
  EXPECT_EQ(r.exit_code, 128 + SIGINT) << r.shown;
  EXPECT_TRUE(r.saw_echo_off);
  EXPECT_TRUE(r.echo_after);
  EXPECT_FALSE(fs::exists(config_file()));
}

}  // namespace
