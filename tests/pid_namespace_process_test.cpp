// The program as the first process of a pid namespace, as a container's entry point with no init
// runs it (`docker run IMAGE orvellectl …`, an init container, a CI job's container). There the
// kernel drops every signal at its default action that the process sends itself, and every one
// from outside but SIGKILL and SIGSTOP. A stop that the program takes (a signal while one of its
// temporaries lives, Ctrl-C at a prompt with the echo off) still ends it at once, with the exit
// status 128 + the signal that a shell and a container runtime show for it: nothing more is
// requested or written, and what it leaves is what a stop of a plain process leaves.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child_exec.hpp"
#include "signal_elsewhere.hpp"
#include "terminal_runner.hpp"
#include "workcopy_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessOptions;
using ov::test::ProcessResult;
using ov::testing::json_answer;

constexpr const char* no_pid_namespace = "no pid namespace can be made here (it needs root)";

class FirstProcessOfAPidNamespace : public ov::testing::WorkcopyFixture {
 protected:
  void SetUp() override {
    WorkcopyFixture::SetUp();
    platform_.on("GET", "/api/v1/me",
                 json_answer(R"({"display_name":"Ada","tenant":{"slug":"a"}})"));
    platform_.on("POST", "/agent/v1/telegraf/enroll",
                 json_answer(R"({"token":"agent-credential","instance_id":"i-1",
                   "env":"TELEGRAF_CONTROLLER_TOKEN=agent-credential\nORVELLE_INSTANCE_ID=i-1\n"})"));
    platform_.on("POST", "/agent/v1/vector/enroll",
                 json_answer(R"({"bootstrap":"[sources.o]\n","instance_id":"v-1"})"));
  }

  // `o` run as the first process of a pid namespace, sent the signal `sig` from within the
  // process as it makes the call `at` (tests/preload/signal_elsewhere.c: "connect:1" as it first
  // connects to the platform, "fsync:K", "rename:K").
  static ProcessResult run_stopped(ProcessOptions o, int sig, const std::string& at) {
    o.first_of_pid_namespace = true;
    return ov::test::run_process(ORVELLECTL_BIN,
                                 ov::testing::signalled_elsewhere(std::move(o), sig, at));
  }

  // Every entry below `dir`: a folder as "/", a file with its bytes.
  static std::map<std::string, std::string> entries(const fs::path& dir) {
    std::map<std::string, std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      found[e.path().lexically_relative(dir).string()] =
          e.is_directory() ? "/" : ov::testing::read_scratch_file(e.path());
    }
    return found;
  }

  // The temporary files of the program's writers below HOME.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(home_)) {
      if (e.path().filename().string().starts_with(".orvelle-")) found.push_back(e.path());
    }
    return found;
  }

  // Logs in as the contexts "acme" and then "localhost", the current one.
  void log_in_twice() {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--name", "acme"}, std::vector<std::string>{}}) {
      ProcessOptions o;
      o.args = {"login", "--server", platform_.url(), "--ca-cert", files_.ca_cert.string()};
      o.args.insert(o.args.end(), extra.begin(), extra.end());
      o.env = {{"HOME", home_.string()},
               {"XDG_CONFIG_HOME", (home_ / "config").string()},
               {"XDG_CACHE_HOME", (home_ / "cache").string()}};
      o.input = "ovt_process_test\n";
      const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
      ASSERT_EQ(r.exit_code, 0) << r.err;
    }
  }
};

// An enrolment stopped while it connects to the platform ends there, before its request: the
// platform got none (the token's use is kept), the folders and temporaries made for its files are
// gone, and the process exits with 128 + the signal.
TEST_F(FirstProcessOfAPidNamespace, AnEnrolmentStoppedAsItConnectsSendsNothingAndPlacesNothing) {
  if (!ov::test::pid_namespaces_permitted()) GTEST_SKIP() << no_pid_namespace;
  const std::vector<std::string> common = {"--token",       "ove_e",      "--agent-url",
                                           platform_.url(), "--hostname", "h1"};
  const struct {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"telegraf --out", {"agent", "enroll", "telegraf", "--out", "e/new/t.env"}},
      {"vector --root",
       {"agent", "enroll", "vector", "--root", "e", "--cert", files_.client_cert.string(), "--key",
        files_.client_key.string()}},
  };
  for (const auto& c : cases) {
    for (const int sig : {SIGTERM, SIGINT}) {
      const std::string what = std::string(c.what) + ", " + ::strsignal(sig);
      fs::remove_all(work_ / "e");
      fs::create_directories(work_ / "e");
      ov::testing::write_scratch_file(work_ / "e/users-file", "A=1\n");
      const auto before = entries(work_ / "e");
      platform_.clear_requests();
      std::vector<std::string> args = c.args;
      args.insert(args.end(), common.begin(), common.end());
      const ProcessResult r = run_stopped(options(args), sig, "connect:1");
      EXPECT_EQ(r.exit_code, 128 + sig) << what << ": " << r.err;
      EXPECT_EQ(r.out, "") << what;
      EXPECT_TRUE(platform_.requests().empty()) << what;
      EXPECT_EQ(entries(work_ / "e"), before) << what;
      EXPECT_EQ(temporaries(), std::vector<std::string>()) << what;
    }
  }
}

// `context use`, stopped while its config file's temporary lives, ends with the file whole, as
// it was or as the command makes it.
TEST_F(FirstProcessOfAPidNamespace, ContextUseStoppedLeavesTheConfigFileWhole) {
  if (!ov::test::pid_namespaces_permitted()) GTEST_SKIP() << no_pid_namespace;
  log_in_twice();
  const fs::path config = home_ / "config/orvellectl/config.toml";
  const std::string before = ov::testing::read_scratch_file(config);
  ASSERT_EQ(run({"context", "use", "acme"}).exit_code, 0);
  const std::string done = ov::testing::read_scratch_file(config);
  ASSERT_NE(done, before);
  for (const char* at : {"fsync:1", "rename:1"}) {
    for (const int sig : {SIGTERM, SIGINT}) {
      const std::string what = std::string(at) + ", " + ::strsignal(sig);
      ov::testing::write_scratch_file(config, before);
      const ProcessResult r = run_stopped(options({"context", "use", "acme"}), sig, at);
      EXPECT_EQ(r.exit_code, 128 + sig) << what << ": " << r.err;
      const std::string after = ov::testing::read_scratch_file(config);
      EXPECT_TRUE(after == before || after == done) << what << ":\n" << after;
      EXPECT_EQ(temporaries(), std::vector<std::string>()) << what;
    }
  }
}

// A working copy's pull, stopped while one of its temporaries lives, ends there; a plain pull
// afterwards leaves the tree an uninterrupted pull leaves.
TEST_F(FirstProcessOfAPidNamespace, APullStoppedIsFinishedByTheNextPull) {
  if (!ov::test::pid_namespaces_permitted()) GTEST_SKIP() << no_pid_namespace;
  std::map<std::string, std::string> one, two;
  for (int i = 0; i < 6; ++i) {
    const std::string path = "d" + std::to_string(i % 2) + "/f" + std::to_string(i) + ".toml";
    one[path] = "v = 1\nn = " + std::to_string(i) + "\n";
    if (i != 0) two[path] = "v = 2\nn = " + std::to_string(i) + "\n";
  }
  two["new/extra.toml"] = "x = 1\n";
  pull_fixture(1, one);
  serve_revision(2, two);
  const fs::path wc = work_ / "wc", pristine = work_ / "pristine", whole = work_ / "whole";
  fs::copy(wc, pristine, fs::copy_options::recursive);
  fs::copy(wc, whole, fs::copy_options::recursive);
  const std::vector<std::string> pull = {"spec", "pull", "--revision", "2"};
  ASSERT_EQ(run(pull, whole).exit_code, 0);
  const auto pulled = entries(whole);

  for (const char* at : {"rename:1", "rename:3"}) {
    for (const int sig : {SIGTERM, SIGINT}) {
      const std::string what = std::string(at) + ", " + ::strsignal(sig);
      fs::remove_all(wc);
      fs::copy(pristine, wc, fs::copy_options::recursive);
      const ProcessResult r = run_stopped(options(pull, wc), sig, at);
      EXPECT_EQ(r.exit_code, 128 + sig) << what << ": " << r.err;
      EXPECT_EQ(temporaries(), std::vector<std::string>()) << what;
      const ProcessResult again = run(pull, wc);
      EXPECT_EQ(again.exit_code, 0) << what << ": " << again.err;
      EXPECT_EQ(entries(wc), pulled) << what;
    }
  }
}

// Ctrl-C at the token prompt, with the terminal's echo off, ends the login with 130 and the echo
// back on, as for a plain process; nothing is written.
TEST_F(FirstProcessOfAPidNamespace, CtrlCAtTheTokenPromptEndsTheLogin) {
  if (!ov::test::pid_namespaces_permitted()) GTEST_SKIP() << no_pid_namespace;
  ProcessOptions o;
  o.args = {"login", "--server", platform_.url(), "--ca-cert", files_.ca_cert.string()};
  o.env = {{"HOME", home_.string()},
           {"XDG_CONFIG_HOME", (home_ / "config").string()},
           {"XDG_CACHE_HOME", (home_ / "cache").string()}};
  o.first_of_pid_namespace = true;
  const auto r = ov::test::run_in_terminal(ORVELLECTL_BIN, o, {"API token (ovt_…): ", "", true});
  EXPECT_EQ(r.exit_code, 128 + SIGINT) << r.shown;
  EXPECT_TRUE(r.saw_echo_off);
  EXPECT_TRUE(r.echo_after);
  EXPECT_FALSE(fs::exists(home_ / "config/orvellectl/config.toml"));
  EXPECT_TRUE(platform_.requests().empty());
}

}  // namespace
