// The program under inputs it does not choose: an endless answer body or piped token, devices
// and FIFOs where files are read, closed standard descriptors, server texts holding terminal
// control sequences, server URLs that different readers split differently, an open umask and a
// file-size limit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "build_flavour.hpp"
#include "child_exec.hpp"
#include "fake_platform.hpp"
#include "process_runner.hpp"
#include "raw_answer_server.hpp"
#include "scratch_files.hpp"
#include "terminal_runner.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::kAddressSanitizer;
using ov::test::ProcessOptions;
using ov::test::ProcessResult;
using ov::testing::RawAnswerServer;

// How a child is started beyond what run_process offers.
struct Launch {
  ProcessOptions options;
  bool close_fd[3] = {false, false, false};  // standard descriptors closed before exec
  bool endless_input = false;                // standard input: "ovt_x\n" until the child stops
  rlim_t address_space = 0;                  // RLIMIT_AS of the child, when not 0
  rlim_t file_size = 0;                      // RLIMIT_FSIZE of the child, when not 0
  bool open_umask = false;                   // umask 000 in the child
};

// Runs the program as `launch` says, with a 60-second guard, and collects its output.
ProcessResult launch_program(const Launch& launch) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    return {};
  }
  ov::test::ExecArgs exec(ORVELLECTL_BIN, launch.options);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd = 0; fd < 3; ++fd) {
      if (launch.close_fd[fd]) ::close(fd);
    }
    if (launch.address_space != 0) {
      const rlimit limit{launch.address_space, launch.address_space};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (launch.file_size != 0) {
      // SIGXFSZ at its default: the program itself must turn a write past the limit into an
      // error.
      ::signal(SIGXFSZ, SIG_DFL);
      const rlimit limit{launch.file_size, launch.file_size};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (launch.open_umask) ::umask(0);
    if (!launch.options.cwd.empty() && ::chdir(launch.options.cwd.c_str()) != 0) ::_exit(127);
    ::execve(exec.argv()[0], exec.argv(), exec.envp());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);

  std::thread feeder([&] {
    if (launch.endless_input) {
      const std::string lines = [] {
        std::string s;
        for (int i = 0; i < 8192; ++i) s += "ovt_x\n";
        return s;
      }();
      while (::write(in[1], lines.data(), lines.size()) > 0) {
      }
    } else {
      (void)!::write(in[1], launch.options.input.data(), launch.options.input.size());
    }
    ::close(in[1]);
  });

  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "the program did not end within 60 seconds";
      break;
    }
    if (::poll(fds, 2, 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  feeder.join();
  for (const auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  result.exit_code = ov::test::exit_code_of(status);
  return result;
}

class HostileInput : public testing::Test {
 protected:
  static void SetUpTestSuite() { ::signal(SIGPIPE, SIG_IGN); }

  void SetUp() override {
    home_ =
        fs::temp_directory_path() / ("ov-hostile-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  // A private HOME, and the server and token of the environment.
  ProcessOptions options(std::vector<std::string> args, const std::string& server = "") const {
    ProcessOptions o;
    o.args = std::move(args);
    o.env = {{"HOME", home_.string()},
             {"XDG_CONFIG_HOME", (home_ / "config").string()},
             {"XDG_CACHE_HOME", (home_ / "cache").string()}};
    if (!server.empty()) {
      o.env["ORVELLECTL_SERVER"] = server;
      o.env["ORVELLECTL_TOKEN"] = "ovt_hostile";
    }
    return o;
  }

  static std::string agents_answer(const std::string& host) {
    return nlohmann::json{{"items", {{{"host_name", host}, {"kind", "telegraf"}}}}}.dump();
  }

  fs::path home_;
};

// The sanitizer's shadow memory needs more address space than any limit that proves a bound.
rlim_t memory_limit() { return kAddressSanitizer ? 0 : rlim_t{3} << 30; }

TEST_F(HostileInput, AnEndlessAnswerBodyEndsAtTheCapWithoutRetry) {
  RawAnswerServer server(/*endless=*/true);
  Launch launch;
  launch.options = options({"agents"}, server.url());
  launch.address_space = memory_limit();
  const ProcessResult r = launch_program(launch);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err,
            "error: GET " + server.url() + "/api/v1/agents?limit=1000: answer body over 1 GiB\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(server.requests(), 1);
}

// Memory that runs out before the cap ends the command with a plain error, not an abort (and
// so never a core file).
TEST_F(HostileInput, MemoryRunningOutIsAnErrorNotAnAbort) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer needs more address space than the limit";
  RawAnswerServer server(/*endless=*/true);
  Launch launch;
  launch.options = options({"agents"}, server.url());
  launch.address_space = rlim_t{768} << 20;
  const ProcessResult r = launch_program(launch);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "error: out of memory\n");
}

// An alias bomb in an imported configuration (a 3.6 MB text named a thousand times, some 3.6 GB
// once expanded) ends the import at the alias that crosses the YAML reader's bound, well within an
// address-space limit, and writes nothing.
TEST_F(HostileInput, AnAliasBombEndsTheImportAtItsAlias) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer needs more address space than the limit";
  fs::create_directories(home_ / "work/.orvelle");
  std::ofstream(home_ / "work/.orvelle/base.json") << "{\"revision\": 7}\n";
  fs::create_directories(home_ / "beats");
  std::string text = "filebeat.inputs:\n  - type: log\n    tags: &a [\"" +
                     std::string(3'600'000, 'x') + "\"]\n    fields: {l: [*a";
  for (int i = 1; i < 1000; ++i) text += ", *a";
  std::ofstream(home_ / "beats/filebeat.yml") << text << "]}\n";
  Launch launch;
  launch.options = options({"import", "filebeat", "../beats"});
  launch.options.cwd = (home_ / "work").string();
  launch.address_space = rlim_t{1} << 30;
  const ProcessResult r = launch_program(launch);
  EXPECT_EQ(r.exit_code, 1) << r.err.substr(0, 300);
  // The tenth alias is the first past the bound of 32 MiB: nine copies of the text fit in it.
  EXPECT_EQ(r.err.substr(0, 300),
            "error: filebeat.yml: not valid YAML: line 4, column 54: aliases expand to more than "
            "33554432 bytes\n");
  EXPECT_FALSE(fs::exists(home_ / "work/layers"));
}

// Memory that runs out in an import, in its reader or after it, is an error that says so and
// names the file, exit code 1, nothing written: never "not valid YAML" for a valid file, and
// never an abort (nlohmann::json takes memory to free a tree, which a program out of memory
// cannot get). The 8 MB list is also read under a sweep of limits around where its import
// needs them; each run either imports it or says it ran out of memory.
TEST_F(HostileInput, AnImportThatRunsOutOfMemorySaysSoAndNamesItsFile) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer needs more address space than the limit";
  fs::create_directories(home_ / "work/.orvelle");
  std::ofstream(home_ / "work/.orvelle/base.json") << "{\"revision\": 7}\n";
  fs::create_directories(home_ / "in");
  std::string list = "k: [";
  for (int i = 0; i < (8 << 20) / 3; ++i) list += "1, ";
  std::ofstream(home_ / "in/list.yaml") << list << "1]\n";
  std::ofstream(home_ / "in/filebeat.yml")
      << "filebeat.inputs:\n- type: log\n  paths: [/a]\n  " << list << "1]\n";
  // Small for the reader, large once written and read back: seven copies of a 4 MiB text.
  std::ofstream(home_ / "in/aliases.yaml")
      << "sources:\n  in1:\n    type: stdin\n    a: &a \"" << std::string(4 << 20, 'x')
      << "\"\n    b: [*a, *a, *a, *a, *a, *a, *a]\n";
  struct Case {
    std::string kind, input;
    rlim_t limit;
    std::string error;  // empty: imported, or out of memory in the reader or after it
  } cases[] = {
      {"vector", "../in/list.yaml", rlim_t{256} << 20, "error: list.yaml: out of memory\n"},
      {"filebeat", "../in/filebeat.yml", rlim_t{256} << 20, "error: filebeat.yml: out of memory\n"},
      {"vector", "../in/aliases.yaml", rlim_t{192} << 20,
       "error: ../in/aliases.yaml: out of memory\n"},
      {"vector", "../in/list.yaml", rlim_t{384} << 20, ""},
      {"vector", "../in/list.yaml", rlim_t{448} << 20, ""},
      {"vector", "../in/list.yaml", rlim_t{512} << 20, ""},
      {"vector", "../in/list.yaml", rlim_t{576} << 20, ""},
  };
  for (const Case& c : cases) {
    const std::string name =
        c.kind + " " + c.input + " within " + std::to_string(c.limit >> 20) + " MiB";
    fs::remove_all(home_ / "work/layers");
    Launch launch;
    launch.options = options({"import", c.kind, c.input});
    launch.options.cwd = (home_ / "work").string();
    launch.address_space = c.limit;
    const ProcessResult r = launch_program(launch);
    if (!c.error.empty()) {
      EXPECT_EQ(r.exit_code, 1) << name << ": " << r.err.substr(0, 300);
      EXPECT_EQ(r.err, c.error) << name;
    } else if (r.exit_code == 0) {
      EXPECT_TRUE(fs::exists(home_ / "work/layers/imported/list.toml")) << name;
      continue;
    } else {
      EXPECT_EQ(r.exit_code, 1) << name << ": " << r.err.substr(0, 300);
      EXPECT_TRUE(r.err == "error: list.yaml: out of memory\n" ||
                  r.err == "error: ../in/list.yaml: out of memory\n")
          << name << ": " << r.err.substr(0, 300);
    }
    EXPECT_EQ(r.out, "") << name;
    EXPECT_FALSE(fs::exists(home_ / "work/layers")) << name;
  }
}

// A layer whose keys are long, or nested deep, above many small tables: the import of an 800 KB
// input stays within an address space of 256 MiB (and one nested past what the loader reads is
// refused there), a small multiple of the input (each key path
// kept once, not once per table below it; each value copied once, not once per level above it).
TEST_F(HostileInput, ImportsOfLongOrDeepKeysStayWithinASmallMultipleOfTheirInput) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer needs more address space than the limit";
  fs::create_directories(home_ / "work/.orvelle");
  std::ofstream(home_ / "work/.orvelle/base.json") << "{\"revision\": 7}\n";
  fs::create_directories(home_ / "in");
  const auto tables = [](const std::string& each) {
    std::string out = "{";
    for (int i = 0; out.size() < 800'000; ++i)
      out += (i ? ", a" : "a") + std::to_string(i) + ": " + each;
    return out + "}";
  };
  const std::string key(50'000, 'k');
  std::string deep = tables("{x: 1}");
  for (int i = 0; i < 50; ++i) deep = "{d" + std::to_string(i) + ": " + deep + "}";
  const std::pair<std::string, std::string> inputs[] = {
      {"long", "{? " + key + " : " + tables("{x: 1}") + "}"},
      {"five", "{? " + key + " : " + tables("{a: 1, b: 2, c: 3, d: 4, e: 5}") + "}"},
      {"deep", deep},
  };
  for (const auto& [name, probe] : inputs) {
    std::ofstream(home_ / ("in/" + name + ".yaml"))
        << "sources:\n  in1:\n    type: stdin\n    probekey: " << probe << "\n";
    Launch launch;
    launch.options = options({"import", "vector", "../in/" + name + ".yaml"});
    launch.options.cwd = (home_ / "work").string();
    launch.address_space = rlim_t{256} << 20;
    const ProcessResult r = launch_program(launch);
    if (name == "deep") {
      // Deeper than the loader reads: refused at its key, nothing written.
      EXPECT_EQ(r.exit_code, 1) << name << ": " << r.err.substr(0, 300);
      EXPECT_TRUE(r.err.ends_with(": nesting deeper than 32\n")) << name << ": " << r.err.substr(0, 300);
      EXPECT_FALSE(fs::exists(home_ / "work/layers/imported/deep.toml")) << name;
      continue;
    }
    EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err.substr(0, 300);
    EXPECT_TRUE(fs::exists(home_ / ("work/layers/imported/" + name + ".toml"))) << name;
  }
}

TEST_F(HostileInput, AnEndlessPipedTokenIsRefusedWithoutExhaustingMemory) {
  Launch launch;
  launch.options = options({"login", "--server", "http://127.0.0.1:9"});
  launch.endless_input = true;
  launch.address_space = memory_limit();
  const ProcessResult r = launch_program(launch);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "error: standard input over 1 GiB\n");
  EXPECT_FALSE(fs::exists(home_ / "config"));
}

TEST_F(HostileInput, DevicesFifosAndFoldersAreNoFilesToRead) {
  const fs::path fifo = home_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string variable;
    fs::path path;
  };
  const Case cases[] = {
      {"ORVELLECTL_CONFIG", "/dev/zero"}, {"ORVELLECTL_CONFIG", fifo},
      {"ORVELLECTL_CONFIG", home_},       {"ORVELLECTL_CA_CERT", "/dev/zero"},
      {"ORVELLECTL_CA_CERT", fifo},
  };
  for (const auto& c : cases) {
    Launch launch;
    launch.options = options({"agents"}, "http://127.0.0.1:9");
    launch.options.env[c.variable] = c.path.string();
    const ProcessResult r = launch_program(launch);
    EXPECT_EQ(r.exit_code, 1) << c.variable << "=" << c.path;
    EXPECT_EQ(r.err, "error: reading " + c.path.string() + ": not a regular file\n") << c.variable;
  }
}

// A closed descriptor is taken by /dev/null at start, so libcurl's socket never gets its number:
// the table is never sent to the server, and writing to a closed output stays an error.
TEST_F(HostileInput, ClosedStandardDescriptorsNeverReachTheServer) {
  struct Case {
    const char* name;
    bool closed[3];
    int exit_code;
    bool table_shown;
  };
  const Case cases[] = {
      {"stdin", {true, false, false}, 0, true},
      {"stdout", {false, true, false}, 1, false},
      {"stderr", {false, false, true}, 0, true},
      {"all three", {true, true, true}, 1, false},
  };
  for (const auto& c : cases) {
    RawAnswerServer server(/*endless=*/false, agents_answer("web-01"));
    Launch launch;
    launch.options = options({"agents"}, server.url());
    std::copy(std::begin(c.closed), std::end(c.closed), std::begin(launch.close_fd));
    const ProcessResult r = launch_program(launch);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << ": " << r.err;
    EXPECT_EQ(r.out.find("web-01") != std::string::npos, c.table_shown) << c.name;
    if (c.closed[1] && !c.closed[2]) {
      EXPECT_EQ(r.err, "error: write: Bad file descriptor\n") << c.name;
    }
    EXPECT_EQ(server.requests(), 1) << c.name;
    for (const std::string& bytes : server.received()) {
      EXPECT_EQ(bytes.find("web-01"), std::string::npos) << c.name;
      EXPECT_EQ(bytes.find("error:"), std::string::npos) << c.name;
    }
  }
}

TEST_F(HostileInput, ControlSequencesFromTheServerAreEscapedOnATerminalOnly) {
  ov::testing::FakePlatform platform(ov::testing::FakePlatform::Options{.tls = false});
  const std::string host =
      "\x1b]0;owned\x07web\xe2\x80\xae"
      "10-bew";
  platform.on("GET", "/api/v1/agents", ov::testing::json_answer(agents_answer(host)));

  const auto shown = ov::test::run_in_terminal(ORVELLECTL_BIN, options({"agents"}, platform.url()),
                                               ov::test::TerminalScript{});
  EXPECT_EQ(shown.exit_code, 0) << shown.shown;
  EXPECT_NE(shown.shown.find("\\u{1b}]0;owned\\u{7}web\\u{202e}10-bew"), std::string::npos)
      << shown.shown;
  EXPECT_EQ(shown.shown.find('\x1b'), std::string::npos);

  const ProcessResult piped =
      ov::test::run_process(ORVELLECTL_BIN, options({"agents"}, platform.url()));
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_NE(piped.out.find(host), std::string::npos);

  // An error detail cannot add a line of its own on the terminal.
  ov::testing::FakePlatform refusing(ov::testing::FakePlatform::Options{.tls = false});
  refusing.on("GET", "/api/v1/agents",
              ov::testing::json_answer(R"({"title":"x","detail":"gone\r\nerror: fake"})", 404));
  const auto refused = ov::test::run_in_terminal(
      ORVELLECTL_BIN, options({"agents"}, refusing.url()), ov::test::TerminalScript{});
  EXPECT_EQ(refused.exit_code, 1) << refused.shown;
  EXPECT_NE(refused.shown.find("error: 404 gone\\r\\nerror: fake"), std::string::npos)
      << refused.shown;
}

TEST_F(HostileInput, ServerUrlsThatNameOneHostAndReachAnotherAreRefused) {
  struct Case {
    std::string server;
    std::string message;
  };
  const Case cases[] = {
      {"http://evil.example\\@127.0.0.1:9",
       R"("http://***@127.0.0.1:9": a backslash does not belong in a server URL)"},
      {"https://user:secret@example.com",
       R"("https://***@example.com": a user name or password does not belong in a server URL)"},
      {"https://example.com/base?x=1",
       R"("https://example.com/base?x=1": a query does not belong in a server URL)"},
      {"https://example.com/#frag",
       R"("https://example.com/#frag": a fragment does not belong in a server URL)"},
      // libcurl would read the host bob on port 1234; nothing is sent, and nothing shown that
      // the person who typed it takes for a password.
      {"http://bob:1234#secret@orvelle.example:8443",
       R"("http://***@orvelle.example:8443": a fragment does not belong in a server URL)"},
  };
  for (const auto& c : cases) {
    ProcessOptions login = options({"login", "--server", c.server});
    login.input = "ovt_x\n";
    const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, login);
    EXPECT_EQ(r.exit_code, 2) << c.server;
    EXPECT_EQ(r.err, "error: --server " + c.message + "\n");
    EXPECT_EQ(r.err.find("secret"), std::string::npos);

    const ProcessResult env = ov::test::run_process(ORVELLECTL_BIN, options({"agents"}, c.server));
    EXPECT_EQ(env.exit_code, 2) << c.server;
    EXPECT_EQ(env.err, "error: ORVELLECTL_SERVER " + c.message + "\n");
  }
  EXPECT_FALSE(fs::exists(home_ / "config"));
}

TEST_F(HostileInput, TheConfigFolderIsOwnerOnlyAndSaveErrorsNameTheFile) {
  ov::testing::FakePlatform platform(ov::testing::FakePlatform::Options{.tls = false});
  platform.on("GET", "/api/v1/me", ov::testing::json_answer(R"({"display_name":"Ada"})"));
  Launch launch;
  launch.options = options({"login", "--server", platform.url()});
  launch.options.input = "ovt_x\n";
  launch.open_umask = true;
  const ProcessResult r = launch_program(launch);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat((home_ / "config" / "orvellectl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat((home_ / "config" / "orvellectl" / "config.toml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // A folder at the fixed temporary name of earlier versions blocks nothing: each write has a
  // temporary file of its own.
  const fs::path config = home_ / "config" / "orvellectl" / "config.toml";
  fs::create_directories(home_ / "config" / "orvellectl" / "config.toml.tmp" / "inside");
  const ProcessResult unblocked = launch_program(launch);
  EXPECT_EQ(unblocked.exit_code, 0) << unblocked.err;

  // A write that fails (here past a file-size limit, which binds root too) says which file, and
  // leaves the file and no temporary file.
  const std::string before = ov::testing::read_scratch_file(config);
  launch.file_size = 16;
  const ProcessResult blocked = launch_program(launch);
  EXPECT_EQ(blocked.exit_code, 1);
  EXPECT_EQ(blocked.err, "error: writing " + config.string() + ": File too large (os error 27)\n");
  EXPECT_EQ(ov::testing::read_scratch_file(config), before);
  std::set<std::string> beside;
  for (const auto& e : fs::directory_iterator(config.parent_path())) {
    beside.insert(e.path().filename());
  }
  EXPECT_EQ(beside, (std::set<std::string>{"config.toml", "config.toml.lock", "config.toml.tmp"}));
}

}  // namespace
