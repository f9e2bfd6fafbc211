// Every writer of the built program that puts a file in place through a temporary one, stopped by a
// signal while the temporary exists: at its fsync, and just before its rename (the rename then
// does not happen). SIGINT, SIGTERM and SIGHUP end the process with the temporary removed; after
// SIGKILL, which nothing can catch, the next run of the same writer removes what the killed one
// left. Signals are delivered at those system calls by strace's fault injection, to the thread
// that makes them, or sent to the process by a library preloaded into the program while another
// thread of it lets them through (the library's own, or libcurl's thread of a name look-up still
// pending once the answer has come). The folders an enrolment made for its file before its
// request go with the temporary when a signal ends it during the request; the files it writes once
// answered are whole or as they were, and the stop is told and is what happened, also where another
// thread takes the signal just as the program looks for it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_exec.hpp"
#include "ov/core/file_io.hpp"
#include "platform_process.hpp"
#include "scratch_files.hpp"
#include "signal_elsewhere.hpp"
#include "test_modules.hpp"
#include "unanswered_lookup.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessResult;
using ov::testing::Answer;
using ov::testing::json_answer;
using ov::testing::UnansweredIpv6Name;
using ov::testing::write_scratch_file;

constexpr const char* strace = "/usr/bin/strace";

constexpr const char* test_file =
    "apiVersion = \"v1\"\nkind = \"Test\"\n\n[metadata]\nname = \"checkout\"\nowner = \"web\"\n\n"
    "[spec]\ntimeout = \"1m\"\nscript = \"app.step('x');\"\n"
    "browser = {startUrl = \"https://a.example/\"}\n";

constexpr const char* vrl_answer =
    R"({"abi":1,"vector_version":"0.40.0","vrl_version":"0.19.0","compiled":true,)"
    R"("diagnostics_text":"","results":[{"event":1,"output":1,"dropped":false}]})";

// Where the signal comes: on entering the first fsync, or the first rename, which is then made to
// fail without renaming, as if the signal had come just before it.
enum class At { fsync, rename };

class InterruptedWritersProcess : public ov::testing::PlatformProcessTest {
 protected:
  void SetUp() override {
    PlatformProcessTest::SetUp();
    platform_.on("GET", "/api/v1/me",
                 json_answer(R"({"display_name":"Ada","tenant":{"slug":"a"}})"));
    platform_.on("GET", "/api/v1/hosts/ea1",
                 json_answer(R"({"name":"ea1","agents":[{"id":"e1","kind":"elastic-agent"}]})"));
    platform_.on("GET", "/api/v1/agents/e1/diagnostics",
                 json_answer(R"({"items":[{"action_id":"d1","file_name":"bundle.zip"}]})"));
    platform_.on("GET", "/api/v1/agents/e1/diagnostics/d1/bundle",
                 Answer{200, {{"content-type", "application/zip"}}, "BUNDLE"});
    platform_.on("POST", "/api/v1/tools/tests/try",
                 json_answer(R"({"test": "checkout", "result": "passed", "evidence": [
                   {"part": "shot.png", "data": "UE5H", "text": "step text"}]})"));
    platform_.on("GET", "/api/v1/test-runs/ta", json_answer(R"({"id": "ta", "evidence": [
                   {"idx": 0, "kind": "screenshot", "media_type": "image/png"}]})"));
    platform_.on("GET", "/api/v1/test-runs/ta/evidence/0", Answer{200, {}, "PNG"});
    platform_.on("GET", "/api/v1/suite-runs/sr1",
                 json_answer(R"({"id": "sr1", "state": "finished", "result": "failed", "cases": [
                   {"test": "checkout", "state": "finished", "result": "failed",
                    "test_run": "ta"}]})"));
    platform_.on("GET", "/api/v1/suite-runs/sr1/junit", Answer{200, {}, "<testsuites/>"});
    platform_.on("GET", "/api/v1/suite-runs/sr1/report", Answer{200, {}, "<html/>"});
    platform_.on("POST", "/api/v1/explore-sessions",
                 json_answer(R"({"session":{"id":"s1","runner":{"name":"lab"}},)"
                             R"("result":"passed","title":"Shop","screenshot":"UE5H"})"));
    platform_.on("POST", "/agent/v1/telegraf/enroll",
                 json_answer(R"({"token":"agent-credential","instance_id":"i-1",
                   "env":"TELEGRAF_CONTROLLER_TOKEN=agent-credential\nORVELLE_INSTANCE_ID=i-1\n"})"));
    platform_.on("POST", "/agent/v1/orvelle-agent/enroll",
                 json_answer(R"({"token":"agent-credential","instance_id":"o-1"})"));
    platform_.on("POST", "/agent/v1/vector/enroll",
                 json_answer(R"({"bootstrap":"[sources.o]\n","instance_id":"v-1"})"));
    platform_.on("POST", "/agent/v1/alloy/enroll",
                 json_answer(R"({"bootstrap":"remotecfg {}\n","instance_id":"a-1"})"));
    platform_.on("POST", "/agent/v1/logstash/enroll", json_answer(R"({"instance_id":"l-1",
                   "environment":"# BEGIN orvelle\nORVELLE_CONFIG_URL=https://l/p.conf\n# END orvelle\n",
                   "settings_block":"# BEGIN orvelle\nconfig.reload.automatic: true\n# END orvelle\n"})"));
    platform_.on("GET", "/api/v1/catalog/vector/0.40.0/wasm/vrl",
                 Answer{200,
                        {{"content-type", "application/wasm"}},
                        ov::wasm::test::answer_module(vrl_answer)});
  }

  // A HOME as the test began, with the files the writers read.
  void fresh() {
    for (const char* dir : {"work", "config", "cache"}) fs::remove_all(home_ / dir);
    fs::create_directories(work());
    write_scratch_file(work() / "checkout.toml", test_file);
    write_scratch_file(work() / "root/etc/logstash/logstash.yml", "pipeline.workers: 2\n");
    fs::create_directories(work() / "root/etc/sysconfig");
    write_scratch_file(work() / "telegraf.conf", "[[inputs.cpu]]\n");
    write_scratch_file(work() / "p.vrl", ".a = 2\n");
    write_scratch_file(work() / "e.json", "[1]");
    write_scratch_file(work() / "copy/.orvelle/base.json", "{\"revision\": 7}\n");
  }

  // The names below HOME of temporary files that a writer of the program made.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(home_)) {
      const std::string name = entry.path().filename();
      if (name.find(".tmp") != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
  }

  // The run under strace with the signal `sig` sent as the `when`th of the system calls `calls`
  // begins, and `more` of strace's injection after it.
  static ProcessResult run_traced(ov::test::ProcessOptions o, const std::string& calls, int sig,
                                  int when, const std::string& more = {}) {
    const std::string inject =
        calls + ":signal=" + std::to_string(sig) + ":when=" + std::to_string(when) + more;
    std::vector<std::string> traced = {
        "-f",          "-qq", "-o", "/dev/null", "-e", "trace=" + calls, "-e", "inject=" + inject,
        ORVELLECTL_BIN};
    traced.insert(traced.end(), o.args.begin(), o.args.end());
    o.args = std::move(traced);
    // The leak checker of a sanitizer build cannot run under a tracer.
    o.env["ASAN_OPTIONS"] = "detect_leaks=0";
    return ov::test::run_process(strace, o);
  }

  // The run with the signal `sig` sent to the process (kill) as it makes the call `at` ("fsync:1",
  // "rename:K": the K-th rename), while another thread of it lets the signal through: a library
  // preloaded into the program does both (tests/preload/signal_elsewhere.c).
  static ProcessResult run_signalled_elsewhere(ov::test::ProcessOptions o, int sig,
                                               const std::string& at) {
    return ov::test::run_process(ORVELLECTL_BIN,
                                 ov::testing::signalled_elsewhere(std::move(o), sig, at));
  }

  // The same with no thread of the library's own: the kernel hands the signal to a thread of the
  // program's that lets it through, and the library tells `report` whether the program's handler
  // passed it on to the thread that made the call.
  static ProcessResult run_signalled_to_the_program(ov::test::ProcessOptions o, int sig,
                                                    const std::string& at, const fs::path& report) {
    o.env["OV_SIGNAL_TAKER"] = "program";
    o.env["OV_SIGNAL_REPORT"] = report.string();
    return run_signalled_elsewhere(std::move(o), sig, at);
  }

  // How a run is stopped by the signal `sig` at the stop `at` of an installation (0 at its first
  // fsync, K at its K-th rename).
  using Stop = std::function<ProcessResult(const ov::test::ProcessOptions&, int sig, int at)>;
  // Where the installations send their requests: the platform as it is reached by default, or by
  // a name whose IPv6 look-up is never answered.
  void expect_installations_stop_whole(const std::vector<int>& signals, const Stop& stop,
                                       const UnansweredIpv6Name* by_name = nullptr);

  // Every enrolment that writes files once answered, stopped by a signal sent to the process as
  // its hold looks for one and taken by another thread (see the definition); by a name whose IPv6
  // look-up is never answered where `by_name` is given, else by the platform's address.
  void expect_told_stops_true(const UnansweredIpv6Name* by_name);

  // The run under strace with the signal injected at the first such call.
  static ProcessResult run_signalled(ov::test::ProcessOptions o, At at, int sig) {
    if (at == At::fsync) return run_traced(std::move(o), "fsync", sig, 1);
    return run_traced(std::move(o), "rename,renameat,renameat2", sig, 1, ":error=EINTR");
  }

  // The run under strace with the signal sent as the `at`th mkdir begins; the mkdir is made.
  static ProcessResult run_at_mkdir(ov::test::ProcessOptions o, int at, int sig) {
    return run_traced(std::move(o), "mkdir,mkdirat", sig, at);
  }
};

TEST_F(InterruptedWritersProcess, ASignalLeavesNoTemporaryFileBehind) {
  if (!fs::exists(strace)) GTEST_SKIP() << "no strace here";
  const std::string url = platform_.url();
  const std::vector<std::string> enroll = {"--token", "ove_e",      "--agent-url",
                                           url,       "--hostname", "h1"};
  const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string input = {};
    bool syncs = true;  // the writer flushes its temporary before the rename
  } writers[] = {
      {"diagnostics bundle of the served name", {"agent", "diagnostics", "download", "ea1", "d1"}},
      {"diagnostics bundle with --out",
       {"agent", "diagnostics", "download", "ea1", "d1", "--out", "mine.zip"}},
      {"test try --out", {"test", "try", "checkout.toml", "--out", "ev"}},
      {"test run-show --evidence", {"test", "run-show", "ta", "--evidence", "ev"}},
      {"suite run-show --junit --report",
       {"suite", "run-show", "sr1", "--junit", "j.xml", "--report", "r.html"}},
      {"suite run-show --evidence", {"suite", "run-show", "sr1", "--evidence", "ev"}},
      {"explore screenshot",
       {"test", "explore", "start", "--app", "Calc", "--screenshot", "shots/a.png"}},
      {"login: config.toml",
       {"login", "--server", url, "--name", "c", "--ca-cert", files_.ca_cert.string()},
       "ovt_login\n"},
      {"enrolment file", with({"agent", "enroll", "telegraf", "--out", "t.env"}, enroll)},
      {"Logstash settings under --root",
       with({"agent", "enroll", "logstash", "--root", "root"}, enroll)},
      {"plug-in module cache",
       {"vector-vrl", "--version", "0.40.0", "--program", "p.vrl", "e.json"}},
      {"imported layer in the working copy", {"import", "telegraf", "../telegraf.conf"}, "", false},
  };
  for (const auto& w : writers) {
    fresh();
    auto o = options(w.args);
    o.input = w.input;
    // The working copy is found from the current directory.
    if (w.args[0] == "import") o.cwd = (work() / "copy").string();
    const int finished = ov::test::run_process(ORVELLECTL_BIN, o).exit_code;
    ASSERT_NE(finished, 1) << w.what;
    for (const At at : {At::fsync, At::rename}) {
      if (at == At::fsync && !w.syncs) continue;
      for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        const std::string what = std::string(w.what) + ", " + ::strsignal(sig) + " at the " +
                                 (at == At::fsync ? "fsync" : "rename");
        fresh();
        const ProcessResult r = run_signalled(o, at, sig);
        EXPECT_EQ(r.signal, sig) << what << ": " << r.err;
        if (sig != SIGKILL) {
          EXPECT_EQ(temporaries(), std::vector<std::string>()) << what;
          continue;
        }
        // What a killed writer left is removed by the next writer of its folder.
        const ProcessResult again = ov::test::run_process(ORVELLECTL_BIN, o);
        EXPECT_EQ(again.exit_code, finished) << what << ": " << again.err;
        EXPECT_EQ(temporaries(), std::vector<std::string>()) << what << ", run again";
      }
    }
  }
}

// A signal that comes while a writer makes a folder for its file, between the mkdir and the moment
// the folder is known for removal, waits until it is known, then ends the process with the folder
// removed: nothing made for the file stays. SIGINT and SIGTERM at each mkdir of an enrolment's
// --out, of an installation's begin and of the typed writers, until a run makes no more.
TEST_F(InterruptedWritersProcess, ASignalWhileAFolderIsMadeLeavesNoFolderBehind) {
  if (!fs::exists(strace)) GTEST_SKIP() << "no strace here";
  const struct {
    const char* what;
    std::vector<std::string> args;
  } writers[] = {
      {"enrolment --out",
       {"agent", "enroll", "telegraf", "--out", "new/deeper/t.env", "--token", "ove_e",
        "--agent-url", platform_.url(), "--hostname", "h1"}},
      {"Vector installation under --root",
       {"agent", "enroll", "vector", "--root", "root", "--cert", files_.client_cert.string(),
        "--key", files_.client_key.string(), "--token", "ove_e", "--agent-url", platform_.url(),
        "--hostname", "h1"}},
      {"explore --screenshot",
       {"test", "explore", "start", "--app", "Calc", "--screenshot", "shots/new/a.png"}},
      {"suite run-show --junit", {"suite", "run-show", "sr1", "--junit", "j/new/a.xml"}},
  };
  // Every path below the working folder.
  const auto tree = [&] {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(work())) {
      paths.insert(entry.path().lexically_relative(work()).string());
    }
    return paths;
  };
  for (const auto& w : writers) {
    for (const int sig : {SIGINT, SIGTERM}) {
      int made = 0;
      for (int at = 1;; ++at) {
        const std::string what =
            std::string(w.what) + ", " + ::strsignal(sig) + " at mkdir " + std::to_string(at);
        fresh();
        const auto before = tree();
        const ProcessResult r = run_at_mkdir(options(w.args), at, sig);
        // No mkdir left to stop: the run wrote its file.
        if (r.signal == 0) {
          EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
          break;
        }
        ++made;
        EXPECT_EQ(r.signal, sig) << what << ": " << r.err;
        EXPECT_EQ(tree(), before) << what;
      }
      EXPECT_GE(made, 2) << w.what;
    }
  }
}

// A signal that ends an enrolment while the listener holds its request removes, with the
// temporary of its --out file, the folders made for that file, innermost first: exactly those
// made, each only while it is empty. A folder there before stays, as does one that someone filled
// meanwhile, with what was put in it. The process ends by the signal (130 after Ctrl-C).
TEST_F(InterruptedWritersProcess, ASignalDuringTheEnrolmentRequestRemovesTheFoldersMadeForItsFile) {
  platform_.on("POST", "/agent/v1/telegraf/enroll",
               Answer{200,
                      {{"content-type", "application/json"}},
                      R"({"token":"agent-credential","instance_id":"i-1"})",
                      std::chrono::milliseconds(3000)});
  const struct {
    const char* what;
    const char* out;     // --out, below the working folder's "e"
    const char* filled;  // a file someone puts in a made folder meanwhile, empty for none
    std::vector<std::string> left;  // below "e"
  } cases[] = {
      {"two folders made", "new/deeper/t.env", "", {"there"}},
      {"one folder made in one there", "there/new/t.env", "", {"there"}},
      {"the outer folder filled meanwhile",
       "new/deeper/t.env",
       "new/mine",
       {"new", "new/mine", "there"}},
  };
  for (const auto& c : cases) {
    for (const int sig : {SIGINT, SIGTERM}) {
      const std::string what = std::string(c.what) + ", " + ::strsignal(sig);
      fresh();
      const fs::path e = work() / "e";
      fs::create_directories(e / "there");
      platform_.clear_requests();
      auto o = options({"agent", "enroll", "telegraf", "--out", (fs::path("e") / c.out).string(),
                        "--token", "ove_e", "--agent-url", platform_.url(), "--hostname", "h1"});
      const auto requested =
          ov::testing::once_requested(platform_, "POST", "/agent/v1/telegraf/enroll");
      o.interrupt_when = [&](const ProcessResult& so_far) {
        if (!requested(so_far)) return false;
        if (*c.filled) write_scratch_file(e / c.filled, "the user's");
        return true;
      };
      o.interrupt_signal = sig;
      const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
      EXPECT_EQ(r.signal, sig) << what << ": " << r.err;
      EXPECT_EQ(r.exit_code, 128 + sig) << what;
      std::vector<std::string> left;
      for (const auto& entry : fs::recursive_directory_iterator(e)) {
        left.push_back(entry.path().lexically_relative(e).string());
      }
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, c.left) << what;
    }
  }
}

// A signal that ends an installation under --root while the listener holds its request removes
// every file begun for it, the temporaries and the folders made for them: the tree is as it was,
// the user's files beside them untouched.
TEST_F(InterruptedWritersProcess, ASignalDuringTheRequestOfAnInstallationLeavesTheTreeAsItWas) {
  const auto held = [](const char* body) {
    return Answer{
        200, {{"content-type", "application/json"}}, body, std::chrono::milliseconds(3000)};
  };
  platform_.on("POST", "/agent/v1/vector/enroll",
               held(R"({"bootstrap":"[sources.o]\n","instance_id":"v-1"})"));
  platform_.on("POST", "/agent/v1/alloy/enroll",
               held(R"({"bootstrap":"remotecfg {}\n","instance_id":"a-1"})"));
  platform_.on("POST", "/agent/v1/logstash/enroll", held(R"({"instance_id":"l-1",
      "environment":"# BEGIN orvelle\nORVELLE_CONFIG_URL=https://l/p.conf\n# END orvelle\n",
      "settings_block":"# BEGIN orvelle\nconfig.reload.automatic: true\n# END orvelle\n"})"));
  for (const char* kind : {"vector", "alloy", "logstash"}) {
    for (const int sig : {SIGINT, SIGTERM}) {
      const std::string what = std::string(kind) + ", " + ::strsignal(sig);
      fresh();
      write_scratch_file(work() / "root/etc/default/users-file", "A=1\n");
      std::vector<std::string> before;
      for (const auto& entry : fs::recursive_directory_iterator(work() / "root")) {
        before.push_back(
            entry.path().string() + " " +
            (entry.is_regular_file() ? ov::testing::read_scratch_file(entry.path()) : ""));
      }
      platform_.clear_requests();
      auto o = options({"agent", "enroll", kind, "--root", "root", "--cert",
                        files_.client_cert.string(), "--key", files_.client_key.string(), "--token",
                        "ove_e", "--agent-url", platform_.url(), "--hostname", "h1"});
      o.interrupt_when = ov::testing::once_requested(platform_, "POST",
                                                     std::string("/agent/v1/") + kind + "/enroll");
      o.interrupt_signal = sig;
      const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
      EXPECT_EQ(r.signal, sig) << what << ": " << r.err;
      std::vector<std::string> after;
      for (const auto& entry : fs::recursive_directory_iterator(work() / "root")) {
        after.push_back(
            entry.path().string() + " " +
            (entry.is_regular_file() ? ov::testing::read_scratch_file(entry.path()) : ""));
      }
      std::sort(before.begin(), before.end());
      std::sort(after.begin(), after.end());
      EXPECT_EQ(after, before) << what;
    }
  }
}

// Every entry below `dir`, links not followed: its type and mode, its owner and group, and a
// file's bytes (not its inode: a file placed again with the same bytes is as it was).
std::map<std::string, std::string> entries_of(const fs::path& dir) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                       std::to_string(st.st_gid);
    if (S_ISREG(st.st_mode)) what += " " + ov::testing::read_scratch_file(entry.path());
    found[entry.path().lexically_relative(dir).string()] = what;
  }
  return found;
}

// What an enrolment stopped by the signal `name` says, once answered by the instance `enrolled`
// names ("the host was enrolled as instance {id}"): before any file was placed, and once its
// files (`placed`) were, before the next step where it has one.
std::string stopped_before_placing(const std::string& name, const std::string& enrolled) {
  return "stopped by " + name + " before any file was put in place: nothing was placed, and " +
         enrolled +
         ", so the enrolment token's use is spent: enrol again with a token that has a use left\n";
}
std::string stopped_once_placed(const std::string& name, const std::string& enrolled,
                                const std::string& placed) {
  return "stopped by " + name + " once the files were in place: " + enrolled +
         ", and its files are in place: " + placed;
}

// An enrolment's result line, "enrolled h1 as {id}; wrote {files}\n", as the uninterrupted run of
// the instance `id` printed it: the files it names, and the next step printed after it ("" for
// none). Nothing where `out` begins otherwise.
struct ResultLine {
  std::string written;
  std::string next;
};
std::optional<ResultLine> read_result_line(const std::string& out, const std::string& id) {
  const std::string head = "enrolled h1 as " + id + "; wrote ";
  const std::size_t end = out.find('\n');
  if (!out.starts_with(head) || end == std::string::npos) return std::nullopt;
  return ResultLine{out.substr(head.size(), end - head.size()), out.substr(end + 1)};
}

// Runs a Vector, an Alloy and a Logstash installation under --root once whole, then once for each
// of `signals` at each of its stops (`stop`: 0 while its first file is written, at the first fsync;
// K at the K-th rename, for every K), and checks that the command ends only once the installation
// is whole: every file of it, with its bytes, owner, group (the service's) and mode, is either as
// the uninterrupted run leaves it, with the result line printed and the command saying so on
// standard error with the next step, or, before any rename, every one as it was, the command
// saying that nothing was placed and the token's use is spent. The process ends by the signal,
// with no temporary left.
void InterruptedWritersProcess::expect_installations_stop_whole(const std::vector<int>& signals,
                                                                const Stop& stop,
                                                                const UnansweredIpv6Name* by_name) {
  // As root the service's group is another one than the writer's, so a group given shows.
  const gid_t service_gid = ::geteuid() == 0 ? 65534 : ::getgid();
  const struct {
    const char* kind;
    const char* instance;
    int files;  // renames of a run: one per file written
    std::vector<std::pair<const char*, const char*>> there;  // files as an earlier run left them
  } kinds[] = {
      {"vector",
       "v-1",
       5,
       {{"etc/vector/orvelle.toml", "[sources.earlier]\n"}, {"etc/default/vector", "A=1\n"}}},
      {"alloy",
       "a-1",
       5,
       {{"etc/alloy/orvelle.alloy", "remotecfg { earlier }\n"},
        {"etc/default/alloy", "CUSTOM_ARGS=\"\"\n"}}},
      {"logstash", "l-1", 5, {{"etc/sysconfig/logstash", "A=1\n"}}},
  };
  for (const auto& k : kinds) {
    const fs::path root = work() / "root";
    const auto lay = [&] {
      fresh();
      write_scratch_file(root / "etc/group", std::string("root:x:0:\n") + k.kind +
                                                 ":x:" + std::to_string(service_gid) + ":\n");
      for (const auto& [rel, text] : k.there) {
        write_scratch_file(root / rel, text);
        ::chmod((root / rel).c_str(), 0644);
      }
    };
    std::vector<std::string> args = {"agent",
                                     "enroll",
                                     k.kind,
                                     "--root",
                                     "root",
                                     "--cert",
                                     files_.client_cert.string(),
                                     "--key",
                                     files_.client_key.string()};
    if (std::string_view(k.kind) == "logstash") {
      args.insert(args.end(), {"--ca-cert", files_.ca_cert.string()});
    }
    const std::string agent_url = by_name ? platform_.url_by_name() : platform_.url();
    args.insert(args.end(), {"--token", "ove_e", "--agent-url", agent_url, "--hostname", "h1"});
    auto o = options(args);
    if (by_name) by_name->enter(o);

    lay();
    const auto before = entries_of(root);
    const ProcessResult whole = ov::test::run_process(ORVELLECTL_BIN, o);
    ASSERT_EQ(whole.exit_code, 0) << k.kind << ": " << whole.err;
    const auto done = entries_of(root);
    const auto result = read_result_line(whole.out, k.instance);
    ASSERT_TRUE(result) << whole.out;
    const std::string& written = result->written;
    const std::string& next = result->next;
    const std::string enrolled = std::string("the host was enrolled as instance ") + k.instance;

    for (const int sig : signals) {
      const std::string name = std::string("SIG") + ::sigabbrev_np(sig);
      for (int at = 0; at <= k.files; ++at) {
        const std::string what = std::string(k.kind) + ", " + name + " at " +
                                 (at == 0 ? "the first fsync" : "rename " + std::to_string(at));
        lay();
        const ProcessResult r = stop(o, sig, at);
        EXPECT_EQ(r.signal, sig) << what << ": " << r.err;
        EXPECT_EQ(temporaries(), std::vector<std::string>()) << what;
        const auto after = entries_of(root);
        if (at == 0) {
          EXPECT_EQ(after, before) << what;
          EXPECT_EQ(r.out, "") << what;
          EXPECT_EQ(r.err, stopped_before_placing(name, enrolled)) << what;
        } else {
          EXPECT_EQ(after, done) << what;
          // The result line, printed before the signal ends the command.
          EXPECT_EQ(r.out, whole.out) << what;
          EXPECT_EQ(r.err, stopped_once_placed(name, enrolled, written) + "\n" + next) << what;
        }
      }
    }
  }
}

// A SIGINT or a SIGTERM that comes at any rename of an installation, or while its first file is
// written, ends the command only once the installation is whole, and says so. The signal is
// delivered to the program's thread at those system calls by strace's fault injection.
TEST_F(InterruptedWritersProcess, ASignalWhileAnInstallationIsPlacedLeavesItWholeAndSaysSo) {
  if (!fs::exists(strace)) GTEST_SKIP() << "no strace here";
  expect_installations_stop_whole({SIGINT, SIGTERM},
                                  [](const ov::test::ProcessOptions& o, int sig, int at) {
                                    if (at == 0) return run_traced(o, "fsync", sig, 1);
                                    return run_traced(o, "rename,renameat,renameat2", sig, at);
                                  });
}

// The same with the signal sent to the process (as kill(1), `timeout`, a service manager's stop
// or Ctrl-C at the terminal send it) while another thread of the program lets it through, as a
// resolver thread of libcurl that outlived its request does: the kernel hands it to that thread,
// and still the installation is whole and told.
TEST_F(InterruptedWritersProcess, ASignalHandedToAnotherThreadLeavesAnInstallationWholeAndTold) {
  expect_installations_stop_whole({SIGINT, SIGTERM, SIGHUP}, [](const ov::test::ProcessOptions& o,
                                                                int sig, int at) {
    return run_signalled_elsewhere(o, sig, at == 0 ? "fsync:1" : "rename:" + std::to_string(at));
  });
}

// The same by a name whose IPv6 look-up is never answered, while libcurl's thread of that look-up
// still runs, and with no other thread there: the kernel hands the signal to that thread, and the
// program's handler passes it on to the thread that holds.
TEST_F(InterruptedWritersProcess, ASignalTakenByAPendingLookUpLeavesAnInstallationWholeAndTold) {
  auto name = UnansweredIpv6Name::make(home_ / "resolver");
  if (!name) GTEST_SKIP() << name.error();
  const fs::path report = home_ / "signal-report";
  expect_installations_stop_whole(
      {SIGINT, SIGTERM, SIGHUP},
      [&](const ov::test::ProcessOptions& o, int sig, int at) {
        fs::remove(report);
        const ProcessResult r = run_signalled_to_the_program(
            o, sig, at == 0 ? "fsync:1" : "rename:" + std::to_string(at), report);
        EXPECT_EQ(ov::lib::read_file(report).value_or("(none)"), "passed on\n")
            << ::strsignal(sig) << " at stop " << at;
        return r;
      },
      &*name);
  if (!name->ipv6_asked()) GTEST_SKIP() << UnansweredIpv6Name::not_asked;
}

// A SIGTERM sent one second after an installation's request arrived, by a name whose IPv6 look-up
// is never answered: once the answer has come nothing waits for that look-up, so the run has ended
// by then, exit 0 with every file placed; or, should it still be under way, the signal finds the
// installation whole and is told.
TEST_F(InterruptedWritersProcess,
       ASignalOnceAnsweredFindsAnInstallationDoneThoughALookUpIsPending) {
  auto name = UnansweredIpv6Name::make(home_ / "resolver");
  if (!name) GTEST_SKIP() << name.error();
  const struct {
    const char* kind;
    const char* instance;
  } kinds[] = {{"vector", "v-1"}, {"alloy", "a-1"}, {"logstash", "l-1"}};
  for (const auto& k : kinds) {
    const std::string path = std::string("/agent/v1/") + k.kind + "/enroll";
    auto o = options({"agent", "enroll", k.kind, "--root", "root", "--cert",
                      files_.client_cert.string(), "--key", files_.client_key.string(), "--token",
                      "ove_e", "--agent-url", platform_.url_by_name(), "--hostname", "h1"});
    name->enter(o);
    const fs::path root = work() / "root";
    fresh();
    const auto before = entries_of(root);
    const ProcessResult whole = ov::test::run_process(ORVELLECTL_BIN, o);
    ASSERT_EQ(whole.exit_code, 0) << k.kind << ": " << whole.err;
    const auto done = entries_of(root);

    fresh();
    platform_.clear_requests();
    const auto requested = ov::testing::once_requested(platform_, "POST", path);
    std::optional<std::chrono::steady_clock::time_point> arrived;
    o.interrupt_when = [&](const ProcessResult& so_far) {
      if (!arrived && requested(so_far)) arrived = std::chrono::steady_clock::now();
      return arrived && std::chrono::steady_clock::now() - *arrived >= std::chrono::seconds(1);
    };
    o.interrupt_signal = SIGTERM;
    const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
    EXPECT_EQ(temporaries(), std::vector<std::string>()) << k.kind;
    if (r.signal == 0) {
      EXPECT_EQ(r.exit_code, 0) << k.kind << ": " << r.err;
      EXPECT_EQ(r.out, whole.out) << k.kind;
      EXPECT_EQ(r.err, "") << k.kind;
      EXPECT_EQ(entries_of(root), done) << k.kind;
      continue;
    }
    EXPECT_EQ(r.signal, SIGTERM) << k.kind << ": " << r.err;
    const std::string enrolled = std::string("the host was enrolled as instance ") + k.instance;
    if (entries_of(root) == before) {
      EXPECT_EQ(r.err, stopped_before_placing("SIGTERM", enrolled)) << k.kind;
    } else {
      EXPECT_EQ(entries_of(root), done) << k.kind;
      EXPECT_TRUE(r.err.starts_with(stopped_once_placed("SIGTERM", enrolled, ""))) << r.err;
    }
  }
  if (!name->ipv6_asked()) GTEST_SKIP() << UnansweredIpv6Name::not_asked;
}

// A signal that stops an enrolment writing its --out file, at its fsync or at its rename, ends it
// with the file whole or as it was, and is told as for an installation, naming the instance: at the
// fsync, nothing was placed and the token's use is spent; at the rename, the file is in place,
// after the result line. Every kind that writes --out, over no file and over an earlier one; the
// signal is sent to the process while another of its threads lets it through.
TEST_F(InterruptedWritersProcess, ASignalWhileAnOutFileIsWrittenLeavesItWholeOrAsItWasAndTold) {
  const struct {
    const char* kind;
    const char* out;
    const char* instance;
    const char* earlier;  // the file there before, empty for none
  } writers[] = {
      {"telegraf", "t.env", "i-1", ""},
      {"telegraf", "t.env", "i-1", "TELEGRAF_CONTROLLER_TOKEN=earlier\n"},
      {"telegraf", "out/t.plist", "i-1", ""},
      {"orvelle-agent", "agent.env", "o-1", "ORVELLE_AGENT_TOKEN=earlier\n"},
      {"vector", "vector.toml", "v-1", ""},
      {"alloy", "config.alloy", "a-1", "remotecfg { earlier }\n"},
      {"logstash", "logstash.env", "l-1", ""},
  };
  for (const auto& w : writers) {
    const auto o = options({"agent", "enroll", w.kind, "--out", w.out, "--token", "ove_e",
                            "--agent-url", platform_.url(), "--hostname", "h1"});
    const auto lay = [&] {
      fresh();
      if (*w.earlier) write_scratch_file(work() / w.out, w.earlier);
    };
    const auto file = [&] { return ov::lib::read_file(work() / w.out).value_or("(none)"); };
    lay();
    const std::string before = file();
    const ProcessResult whole = ov::test::run_process(ORVELLECTL_BIN, o);
    ASSERT_EQ(whole.exit_code, 0) << w.kind << ": " << whole.err;
    const std::string done = file();
    const auto result = read_result_line(whole.out, w.instance);
    ASSERT_TRUE(result) << whole.out;
    const std::string& path = result->written;
    const std::string enrolled = std::string("the host was enrolled as instance ") + w.instance;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      const std::string name = std::string("SIG") + ::sigabbrev_np(sig);
      for (const char* at : {"fsync:1", "rename:1"}) {
        const std::string what = std::string(w.kind) + " --out " + w.out +
                                 (*w.earlier ? " over an earlier one, " : ", ") + name + " at " +
                                 at;
        lay();
        const ProcessResult r = run_signalled_elsewhere(o, sig, at);
        EXPECT_EQ(r.signal, sig) << what << ": " << r.err;
        EXPECT_EQ(temporaries(), std::vector<std::string>()) << what;
        if (std::string_view(at) == "fsync:1") {
          EXPECT_EQ(file(), before) << what;
          EXPECT_EQ(r.out, "") << what;
          EXPECT_EQ(r.err, stopped_before_placing(name, enrolled)) << what;
        } else {
          EXPECT_EQ(file(), done) << what;
          EXPECT_EQ(r.out, whole.out) << what;
          EXPECT_EQ(r.err, stopped_once_placed(name, enrolled, path) + "\n") << what;
        }
      }
    }
  }
}

// Runs every enrolment that writes files once answered (the Vector, Alloy and Logstash
// installations under --root, and every kind that writes --out), a first one and a second one over
// what the first left, with a signal sent to the process as its hold looks for a waiting one: the
// K-th look, for every K (tests/preload/signal_elsewhere.c, "sigpending:K"). Another thread of the
// process takes the signal, and the program's handler starts 25 ms late there, as on a loaded
// machine. A stop told is what happened: after "nothing was placed" every file is as it was, after
// "once the files were in place" every file is as the uninterrupted run leaves it, and either way
// the process ends by the signal with no temporary left. A run that tells no stop (the other thread
// took the signal before the look) is the uninterrupted run, ended by the signal after its result
// line or not at all. Where the other thread is the library's own, which takes the signal only once
// the program has looked, every look tells the stop: each before the last that nothing was placed,
// the last that the files were in place.
void InterruptedWritersProcess::expect_told_stops_true(const UnansweredIpv6Name* by_name) {
  const gid_t service_gid = ::geteuid() == 0 ? 65534 : ::getgid();
  const std::vector<std::string> identity = {"--cert", files_.client_cert.string(), "--key",
                                             files_.client_key.string()};
  const struct {
    const char* kind;
    const char* instance;
    std::vector<std::string> args;  // where it writes
  } enrolments[] = {
      {"vector", "v-1", {"--root", "root"}},
      {"alloy", "a-1", {"--root", "root"}},
      {"logstash", "l-1", {"--root", "root", "--ca-cert", files_.ca_cert.string()}},
      {"telegraf", "i-1", {"--out", "t.env"}},
      {"telegraf", "i-1", {"--out", "out/t.plist"}},
      {"orvelle-agent", "o-1", {"--out", "agent.env"}},
      {"vector", "v-1", {"--out", "vector.toml"}},
      {"alloy", "a-1", {"--out", "config.alloy"}},
      {"logstash", "l-1", {"--out", "logstash.env"}},
  };
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  const fs::path report = home_ / "signal-report";
  int row = 0;
  int met = 0;  // runs whose look found the signal that another thread then took
  for (const auto& e : enrolments) {
    std::vector<std::string> args = {"agent", "enroll", e.kind};
    args.insert(args.end(), e.args.begin(), e.args.end());
    const bool installation = e.args.front() == "--root";
    if (installation) args.insert(args.end(), identity.begin(), identity.end());
    const std::string agent_url = by_name ? platform_.url_by_name() : platform_.url();
    args.insert(args.end(), {"--token", "ove_e", "--agent-url", agent_url, "--hostname", "h1"});
    auto o = options(args);
    if (by_name) by_name->enter(o);
    const std::string enrolled = std::string("the host was enrolled as instance ") + e.instance;

    for (const bool second : {false, true}) {
      const int sig = signals[row++ % std::size(signals)];
      const std::string name = std::string("SIG") + ::sigabbrev_np(sig);
      const std::string row_what = std::string(e.kind) + " " + e.args[0] + " " + e.args[1] +
                                   (second ? ", second enrolment, " : ", first enrolment, ") +
                                   name;
      // The working folder before the enrolment: a service's group and an earlier installation's
      // files; for the second, what the first one left.
      const auto lay = [&] {
        fresh();
        write_scratch_file(work() / "root/etc/group", std::string("root:x:0:\n") + e.kind +
                                                          ":x:" + std::to_string(service_gid) +
                                                          ":\n");
        write_scratch_file(work() / "root/etc/default/vector", "A=1\n");
        if (second) {
          const ProcessResult first = ov::test::run_process(ORVELLECTL_BIN, o);
          ASSERT_EQ(first.exit_code, 0) << row_what << ": " << first.err;
        }
      };
      ASSERT_NO_FATAL_FAILURE(lay());
      const auto before = entries_of(work());
      const ProcessResult whole = ov::test::run_process(ORVELLECTL_BIN, o);
      ASSERT_EQ(whole.exit_code, 0) << row_what << ": " << whole.err;
      const auto done = entries_of(work());
      const auto result = read_result_line(whole.out, e.instance);
      ASSERT_TRUE(result) << whole.out;
      const std::string& written = result->written;
      const std::string& next = result->next;

      std::string told;  // per look: B (nothing was placed), P (the files were in place), - (none)
      for (int look = 1; look <= 32; ++look) {
        const std::string what = row_what + " at look " + std::to_string(look);
        ASSERT_NO_FATAL_FAILURE(lay());
        fs::remove(report);
        auto signalled = o;
        signalled.env["OV_SIGNAL_HANDLER_DELAY_MS"] = "25";
        if (by_name) signalled.env["OV_SIGNAL_TAKER"] = "program";
        signalled.env["OV_SIGNAL_REPORT"] = report.string();
        const ProcessResult r =
            run_signalled_elsewhere(signalled, sig, "sigpending:" + std::to_string(look));
        const auto after = entries_of(work());
        EXPECT_EQ(temporaries(), std::vector<std::string>()) << what;
        const std::string taking = ov::lib::read_file(report).value_or("");
        if (taking.empty()) {
          // No such look: the run is the uninterrupted one.
          EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
          EXPECT_EQ(r.err, whole.err) << what;
          EXPECT_EQ(r.out, whole.out) << what;
          EXPECT_EQ(after, done) << what;
          break;
        }
        if (taking == "seen taken\n") ++met;
        if (!by_name) {
          EXPECT_EQ(taking, "seen taken\n") << what;
        }
        if (r.err == stopped_before_placing(name, enrolled)) {
          told += 'B';
          EXPECT_EQ(r.signal, sig) << what;
          EXPECT_EQ(r.out, "") << what;
          EXPECT_EQ(after, before) << what;
        } else if (r.err == stopped_once_placed(name, enrolled, written) + "\n" + next) {
          told += 'P';
          EXPECT_EQ(r.signal, sig) << what;
          EXPECT_EQ(r.out, whole.out) << what;
          EXPECT_EQ(after, done) << what;
        } else {
          told += '-';
          EXPECT_EQ(r.err, whole.err) << what;
          EXPECT_TRUE(r.signal == sig || (r.signal == 0 && r.exit_code == 0))
              << what << ": signal " << r.signal << ", exit " << r.exit_code;
          EXPECT_EQ(r.out, whole.out) << what;
          EXPECT_EQ(after, done) << what;
        }
      }
      ASSERT_FALSE(told.empty()) << row_what << ": the hold never looked";
      if (!by_name) {
        EXPECT_EQ(told, std::string(told.size() - 1, 'B') + "P") << row_what;
      }
    }
  }
  if (by_name && met == 0) {
    GTEST_SKIP() << "no look found the signal before a look-up thread took it here";
  }
}

// A signal sent to the process just as the hold looks for one, and taken by another thread of it
// right after the look, where the program's handler starts late: the stop told is what happens.
TEST_F(InterruptedWritersProcess, ASignalToldAsTheHoldLooksEndsTheProcessAsTold) {
  expect_told_stops_true(nullptr);
}

// The same by a name whose IPv6 look-up is never answered, while libcurl's look-up threads live
// on through the writing and take the signal, before the look or after it.
TEST_F(InterruptedWritersProcess, ASignalToldAsTheHoldLooksByNameEndsTheProcessAsTold) {
  auto name = UnansweredIpv6Name::make(home_ / "resolver");
  if (!name) GTEST_SKIP() << name.error();
  expect_told_stops_true(&*name);
  if (!name->ipv6_asked()) GTEST_SKIP() << UnansweredIpv6Name::not_asked;
}

// An enrolment whose file the system refuses to put in place once answered (its K-th rename fails)
// tells the failure, with the instance enrolled and the token's use spent, before a signal can end
// it. A signal sent to the process just after a look of its hold ends the process by that signal:
// after the last look, as the hold ends, and after the look before the renames, with the failure
// told once on standard error, as a run without the signal tells it before it exits with 1; after
// an earlier look, the next one tells the stop before any file was placed.
TEST_F(InterruptedWritersProcess, AFailureOnceAnsweredIsToldBeforeASignalEndsTheEnrolment) {
  if (!fs::exists(strace)) GTEST_SKIP() << "no strace here";
  const struct {
    const char* what;
    std::vector<std::string> args;
    int refused;  // the rename refused
    const char* instance;
  } cases[] = {
      {"telegraf --out", {"agent", "enroll", "telegraf", "--out", "e/t.env"}, 1, "i-1"},
      {"vector --root, its third file",
       {"agent", "enroll", "vector", "--root", "root", "--cert", files_.client_cert.string(),
        "--key", files_.client_key.string()},
       3,
       "v-1"},
  };
  const fs::path report = home_ / "report";
  // The run with the rename refused, and the signal `sig` sent after the hold's `look`-th look
  // for one where `look` is not 0.
  const auto run = [&](const std::vector<std::string>& args, int refused, int sig, int look) {
    auto o = options(args);
    o.args.insert(o.args.end(),
                  {"--token", "ove_e", "--agent-url", platform_.url(), "--hostname", "h1"});
    std::vector<std::string> traced = {
        "-f", "-qq",
        "-o", "/dev/null",
        "-e", "trace=rename,renameat,renameat2",
        "-e", "inject=rename,renameat,renameat2:error=EACCES:when=" + std::to_string(refused)};
    if (look != 0) {
      // Into the program alone, not into strace.
      traced.insert(traced.end(), {"-E", std::string("LD_PRELOAD=") + SIGNAL_ELSEWHERE_SO, "-E",
                                   "OV_SIGNAL_AT=sigpending-after:" + std::to_string(look), "-E",
                                   "OV_SIGNAL=" + std::to_string(sig), "-E",
                                   "OV_SIGNAL_REPORT=" + report.string()});
    }
    traced.push_back(ORVELLECTL_BIN);
    traced.insert(traced.end(), o.args.begin(), o.args.end());
    o.args = std::move(traced);
    // The leak checker of a sanitizer build cannot run under a tracer, and its runtime no longer
    // comes first with the library preloaded.
    o.env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0";
    fs::remove(report);
    return ov::test::run_process(strace, o);
  };
  for (const auto& c : cases) {
    fresh();
    fs::create_directories(work() / "e");
    const ProcessResult whole = run(c.args, c.refused, 0, 0);
    ASSERT_EQ(whole.exit_code, 1) << c.what << ": " << whole.err;
    ASSERT_TRUE(whole.err.starts_with("error: writing ")) << c.what << ": " << whole.err;
    ASSERT_NE(whole.err.find("; the host was enrolled as instance "), std::string::npos)
        << whole.err;
    const std::string told =
        "so the enrolment token's use is spent: clear what kept the file from being written, then "
        "enrol again with a token that has a use left\n";
    ASSERT_TRUE(whole.err.ends_with(told)) << c.what << ": " << whole.err;
    EXPECT_EQ(whole.err.find('\n'), whole.err.size() - 1) << c.what << ": told once";

    // Whether each run after a look told the failure (else the stop before placing).
    std::vector<bool> failure_told;
    for (int look = 1; look < 20; ++look) {
      const int sig = std::vector<int>{SIGTERM, SIGINT, SIGHUP}[look % 3];
      const std::string what = std::string(c.what) + ", after look " + std::to_string(look);
      fresh();
      fs::create_directories(work() / "e");
      const ProcessResult r = run(c.args, c.refused, sig, look);
      if (ov::testing::read_scratch_file(report).empty()) {
        EXPECT_EQ(r.exit_code, 1) << what << ": " << r.err;
        EXPECT_EQ(r.err, whole.err) << what;
        break;
      }
      EXPECT_EQ(r.signal, sig) << what << ": " << r.err;
      failure_told.push_back(r.err == whole.err);
      if (!failure_told.back()) {
        EXPECT_EQ(r.err, stopped_before_placing(
                             std::string("SIG") + ::sigabbrev_np(sig),
                             std::string("the host was enrolled as instance ") + c.instance))
            << what;
      }
      EXPECT_EQ(temporaries(), std::vector<std::string>()) << what;
    }
    ASSERT_GE(failure_told.size(), 2u) << c.what;
    EXPECT_TRUE(failure_told.back()) << c.what << ": the last look";
    EXPECT_TRUE(failure_told[failure_told.size() - 2]) << c.what << ": the look before the renames";
  }
}

// A signal blocked when the program starts (a parent's mask carries over through exec) or ignored
// then is left as the process had it: sent while the enrolment's request is under way, it is still
// pending, or dropped, when the files are written, and it ends nothing. The enrolment places every
// file, prints its result line, says nothing of a stop and exits 0, as a run without the signal.
TEST_F(InterruptedWritersProcess, ASignalBlockedOrIgnoredWhenTheProgramStartsEndsNothing) {
  const auto held = [](const char* body) {
    return Answer{
        200, {{"content-type", "application/json"}}, body, std::chrono::milliseconds(1000)};
  };
  const struct {
    const char* kind;
    std::vector<std::string> args;
    const char* answer;
    const char* written;  // below the working folder: the files a run leaves
  } enrolments[] = {
      {"vector",
       {"--root", "root"},
       R"({"bootstrap":"[sources.o]\n","instance_id":"v-1"})",
       "root"},
      {"telegraf",
       {"--out", "out/t.env"},
       R"({"token":"agent-credential","instance_id":"i-1"})",
       "out"},
  };
  enum class Before { blocked, ignored };
  const struct {
    int sig;
    Before before;
  } signals[] = {{SIGTERM, Before::blocked}, {SIGINT, Before::blocked}, {SIGHUP, Before::ignored}};
  for (const auto& e : enrolments) {
    const std::string path = std::string("/agent/v1/") + e.kind + "/enroll";
    platform_.on("POST", path, held(e.answer));
    std::vector<std::string> args = {"agent", "enroll", e.kind};
    args.insert(args.end(), e.args.begin(), e.args.end());
    args.insert(args.end(),
                {"--token", "ove_e", "--agent-url", platform_.url(), "--hostname", "h1"});
    const auto o = options(args);
    fresh();
    const ProcessResult whole = ov::test::run_process(ORVELLECTL_BIN, o);
    ASSERT_EQ(whole.exit_code, 0) << e.kind << ": " << whole.err;
    const auto done = entries_of(work() / e.written);
    for (const auto& [sig, before] : signals) {
      const std::string what = std::string(e.kind) + ", " + ::strsignal(sig) +
                               (before == Before::blocked ? " blocked" : " ignored");
      fresh();
      platform_.clear_requests();
      auto signalled = o;
      signalled.interrupt_when = ov::testing::once_requested(platform_, "POST", path);
      signalled.interrupt_signal = sig;
      // The program starts with the mask and the dispositions of the thread that forks it.
      sigset_t just, mask;
      sigemptyset(&just);
      sigaddset(&just, sig);
      struct sigaction ignore {};
      struct sigaction disposition {};
      ignore.sa_handler = SIG_IGN;
      if (before == Before::blocked) ::pthread_sigmask(SIG_BLOCK, &just, &mask);
      if (before == Before::ignored) ::sigaction(sig, &ignore, &disposition);
      const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, signalled);
      if (before == Before::blocked) ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
      if (before == Before::ignored) ::sigaction(sig, &disposition, nullptr);
      ASSERT_TRUE(ov::testing::once_requested(platform_, "POST", path)(r)) << what;
      EXPECT_EQ(r.signal, 0) << what << ": " << r.err;
      EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
      EXPECT_EQ(r.err, "") << what;
      EXPECT_EQ(r.out, whole.out) << what;
      EXPECT_EQ(entries_of(work() / e.written), done) << what;
      EXPECT_EQ(temporaries(), std::vector<std::string>()) << what;
    }
  }
}

// A writer in another pid namespace (containers sharing a volume) whose temporary exists while
// another writer, outside the namespace, writes into the same folder: the second one's clean-up
// leaves the live temporary, whatever pid the first one has here (one that has ended here, as a
// pid of another namespace may well be), and the first one's file is put in place. The first
// writer is held for two seconds before its rename.
TEST_F(InterruptedWritersProcess, ALiveWriterInAnotherPidNamespaceKeepsItsTemporary) {
  constexpr const char* unshare = "/usr/bin/unshare";
  if (!fs::exists(strace)) GTEST_SKIP() << "no strace here";
  if (!fs::exists(unshare)) GTEST_SKIP() << "no unshare here";
  if (::geteuid() != 0) GTEST_SKIP() << "a pid namespace needs root";
  ov::test::ProcessOptions probe_options;
  probe_options.args = {"--pid", "--fork", "--mount-proc", "/bin/true"};
  const auto probe = ov::test::run_process(unshare, probe_options);
  if (probe.exit_code != 0) GTEST_SKIP() << "pid namespaces are not permitted here: " << probe.err;

  fresh();
  // The first writer runs as pid `pid` of its namespace, a pid that no process has here.
  const pid_t pid = ov::test::ended_pid();
  auto first = options({"suite", "run-show", "sr1", "--junit", "j.xml"});
  // The shell forks the program (it is not its last command, so it is not exec'd): its pid is the
  // one after the namespace's last. strace follows it there and holds its first rename back.
  const std::string in_namespace = "echo " + std::to_string(pid - 1) +
                                   " > /proc/sys/kernel/ns_last_pid && " + ORVELLECTL_BIN +
                                   " \"$@\"; exit $?";
  std::vector<std::string> args = {
      "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e",
      "inject=rename,renameat,renameat2:delay_enter=2000000:when=1", unshare, "--pid", "--fork",
      "--mount-proc", "/bin/sh", "-c", in_namespace, "sh"};
  args.insert(args.end(), first.args.begin(), first.args.end());
  first.args = std::move(args);
  first.env["ASAN_OPTIONS"] = "detect_leaks=0";
  first.cwd = work().string();

  ProcessResult first_result;
  std::thread first_writer([&] { first_result = ov::test::run_process(strace, first); });
  // Once the first writer's temporary is there, the second writer writes into the same folder.
  bool seen = false;
  for (int i = 0; i < 400 && !seen; ++i) {
    for (const auto& entry : fs::directory_iterator(work()))
      if (entry.path().filename().string().find(".tmp") != std::string::npos) seen = true;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto second = options({"suite", "run-show", "sr1", "--report", "r.html"});
  second.cwd = work().string();
  const ProcessResult second_result = ov::test::run_process(ORVELLECTL_BIN, second);
  first_writer.join();
  ASSERT_TRUE(seen) << first_result.err;
  EXPECT_EQ(second_result.exit_code, 0) << second_result.err;
  EXPECT_EQ(first_result.exit_code, 0) << first_result.err;
  EXPECT_EQ(ov::lib::read_file(work() / "j.xml").value_or(""), "<testsuites/>");
  EXPECT_EQ(ov::lib::read_file(work() / "r.html").value_or(""), "<html/>");
  EXPECT_EQ(temporaries(), std::vector<std::string>());
}

}  // namespace
