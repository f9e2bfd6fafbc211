#include "ov/core/temporary_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "child_exec.hpp"
#include "ov/core/private_file.hpp"

namespace ov::lib {
namespace {

namespace fs = std::filesystem;

class TemporaryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ov-temporary-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) found.insert(entry.path().filename());
    return found;
  }

  fs::path dir_;
};

using ov::test::ended_pid;

extern "C" void note_signal(int) {
  static constexpr char line[] = "handled";
  const int fd = ::open("handled", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  [[maybe_unused]] const ssize_t n = ::write(fd, line, sizeof line - 1);
  ::close(fd);
}

// A signal that would end the process removes the temporary that a guard names before the
// process ends by it. One the process ignores, or handles itself (as the Ctrl-C listener does),
// is left to do what it did: the process goes on, and its write will finish or fail on its own.
TEST_F(TemporaryFiles, AnEndingSignalRemovesTheGuardedTemporaryFirst) {
  enum class Before { nothing, ignored, own_handler };
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (const Before before : {Before::nothing, Before::ignored, Before::own_handler}) {
      const std::string what = std::string(::strsignal(sig)) + " " +
                               (before == Before::nothing   ? "at its default"
                                : before == Before::ignored ? "ignored"
                                                            : "handled");
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (::chdir(dir_.c_str()) != 0) ::_exit(100);
        const rlimit no_core{0, 0};  // SIGQUIT's default would leave a core file beside them
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (before == Before::ignored) ::signal(sig, SIG_IGN);
        if (before == Before::own_handler) ::signal(sig, note_signal);
        const int dir = ::open(".", O_RDONLY | O_DIRECTORY);
        {
          const TemporaryFileGuard guard(dir, ".orvelle-1-0123456789abcdef.tmp");
          std::ofstream(".orvelle-1-0123456789abcdef.tmp") << "secret";
          std::ofstream("kept") << "beside it";
          ::raise(sig);
        }
        ::_exit(7);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      if (before == Before::nothing) {
        ASSERT_TRUE(WIFSIGNALED(status)) << what << ": " << status;
        EXPECT_EQ(WTERMSIG(status), sig) << what;
        EXPECT_EQ(names(), std::set<std::string>{"kept"}) << what;
      } else {
        ASSERT_TRUE(WIFEXITED(status)) << what << ": " << status;
        EXPECT_EQ(WEXITSTATUS(status), 7) << what;
        std::set<std::string> left = {".orvelle-1-0123456789abcdef.tmp", "kept"};
        if (before == Before::own_handler) left.insert("handled");
        EXPECT_EQ(names(), left) << what;
      }
    }
  }
}

// Once its write is over a guard names nothing: a later signal removes no file of that name.
TEST_F(TemporaryFiles, AnEndedGuardNamesNothing) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(dir_.c_str()) != 0) ::_exit(100);
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY);
    { const TemporaryFileGuard guard(dir, "placed"); }
    std::ofstream("placed") << "a file put in place";
    ::raise(SIGTERM);
    ::_exit(7);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(names(), std::set<std::string>{"placed"});
}

// The next placing of a file into a folder removes the temporaries that placing writers no
// longer running left there (a link of that name itself, not its target), and nothing else: not
// one of a process still running, another user's, nor names of another form.
TEST_F(TemporaryFiles, PlacingRemovesTheTemporariesOfEndedWritersOnly) {
  const std::string dead = std::to_string(ended_pid());
  const std::string dead_names[] = {".orvelle-" + dead + "-0123456789abcdef.tmp",
                                    ".orvelle-" + dead + "-fedcba9876543210.tmp"};
  const std::string kept[] = {
      ".orvelle-" + std::to_string(::getpid()) + "-0123456789abcdef.tmp",  // this process
      ".orvelle-1-0123456789abcdef.tmp",                                   // pid 1 runs
      ".orvelle-" + dead + "-0123456789ABCDEF.tmp",
      ".orvelle-" + dead + "-0123456789abcde.tmp",
      ".orvelle-" + dead + "-0123456789abcdef.tmp.x",
      ".orvelle-" + dead + "-0123456789abcdef",
      ".orvelle--0123456789abcdef.tmp",
      ".orvelle-0-0123456789abcdef.tmp",
      ".orvelle-x" + dead + "-0123456789abcdef.tmp",
      ".orvelle-write.tmp",
      "notes.tmp",
      "config.toml.tmp." + dead + ".0123456789abcdef",
      "outside"};
  for (const auto& name : kept) std::ofstream(dir_ / name) << "kept";
  std::ofstream(dir_ / dead_names[0]) << "left by a killed writer";
  fs::create_symlink(dir_ / "outside", dir_ / dead_names[1]);

  ASSERT_TRUE(place_file(dir_ / "bundle.zip", "BUNDLE", 0600, WhenTaken::keep));
  std::set<std::string> expected(std::begin(kept), std::end(kept));
  expected.insert("bundle.zip");
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(fs::file_size(dir_ / "outside"), 4u);
}

TEST_F(TemporaryFiles, ATemporaryNameNamesThisProcessAndIsDrawnAnew) {
  const std::string first = temporary_name(), second = temporary_name();
  EXPECT_NE(first, second);
  EXPECT_TRUE(first.starts_with(".orvelle-" + std::to_string(::getpid()) + "-")) << first;
  EXPECT_FALSE(is_ended_writers_temporary(first));
  const std::string dead = std::to_string(ended_pid());
  EXPECT_TRUE(is_ended_writers_temporary(".orvelle-" + dead + first.substr(first.rfind('-'))));
}

}  // namespace
}  // namespace ov::lib
