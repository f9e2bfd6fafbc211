#include "ov/core/temporary_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "child_exec.hpp"
#include "ov/core/private_file.hpp"
#include "scratch_files.hpp"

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

  // Empties the test's folder and forks a child working in it, which leaves no core file there
  // (SIGQUIT's default would): the child's pid, 0 in the child. The child is the first process of
  // a pid namespace of its own where `first_of_pid_namespace` (ov::test::fork_child).
  pid_t fork_in_empty_dir(bool first_of_pid_namespace = false) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ov::test::ProcessOptions how;
    how.first_of_pid_namespace = first_of_pid_namespace;
    const pid_t child = ov::test::fork_child(how);
    if (child == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(100);
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
    }
    return child;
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
      const pid_t child = fork_in_empty_dir();
      ASSERT_GE(child, 0);
      if (child == 0) {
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

// An ending signal that arrives during a hold waits for its end: the step under the hold
// finishes, tells which signal waits, and the process then ends by it, after the handler has
// removed the temporaries still known. Nested holds deliver it only when the outermost ends.
TEST_F(TemporaryFiles, AnEndingSignalWaitsForTheEndOfAHold) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    const std::string what = ::strsignal(sig);
    const pid_t child = fork_in_empty_dir();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int dir = ::open(".", O_RDONLY | O_DIRECTORY);
      const TemporaryFileGuard guard(dir, ".orvelle-0123456789abcdef.tmp");
      std::ofstream(".orvelle-0123456789abcdef.tmp") << "secret";
      EndingSignalsHeld outer;
      {
        const EndingSignalsHeld inner;
        ::raise(sig);
        std::ofstream("first") << inner.waiting();
      }
      std::ofstream("second") << outer.waiting();
      outer.release();
      std::ofstream("after") << "never";
      ::_exit(7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << what << ": " << status;
    EXPECT_EQ(WTERMSIG(status), sig) << what;
    EXPECT_EQ(names(), (std::set<std::string>{"first", "second"})) << what;
    EXPECT_EQ(ov::testing::read_scratch_file(dir_ / "first"), std::to_string(sig)) << what;
    EXPECT_EQ(ov::testing::read_scratch_file(dir_ / "second"), std::to_string(sig)) << what;
  }
}

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  return set;
}

// A thread besides the holding one, as a library starts one (libcurl's resolver): it waits with
// every signal but those of `blocked` let through, and tells whether a handler ran in it.
class OtherThread {
 public:
  explicit OtherThread(const sigset_t& blocked) : blocked_(blocked) {
    sigset_t all;
    sigfillset(&all);
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    ::pthread_create(&thread_, nullptr, &OtherThread::run, this);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    while (ready_.load() == 0) ::usleep(1000);
  }
  // Whether a handler has run in the thread within five seconds.
  bool woken() const {
    for (int i = 0; i < 5000 && woken_.load() == 0; ++i) ::usleep(1000);
    return woken_.load() != 0;
  }

 private:
  static void* run(void* self) {
    auto& thread = *static_cast<OtherThread*>(self);
    thread.ready_ = 1;
    // A signal sent before this waits blocked, and is taken here.
    while (true) {
      ::sigsuspend(&thread.blocked_);
      thread.woken_ = 1;
    }
    return nullptr;
  }
  sigset_t blocked_;
  pthread_t thread_{};
  std::atomic<int> ready_{0};
  std::atomic<int> woken_{0};
};

// A signal sent to the process while a hold lives waits for the hold's end whichever thread the
// kernel hands it to: one that lands in another thread with the signals unblocked (as a library's
// thread started during a request has them) is told as waiting and ends the process only when the
// hold ends, the temporaries removed. A signal counts as waiting only where the end of the hold
// ends the process by it: one blocked in every thread before the hold (a mask that came through
// exec) stays blocked and pending; one ignored is dropped; one a handler of the program's own
// takes is that handler's. One blocked before the hold in the holding thread alone is the other
// thread's, as it was without the hold.
TEST_F(TemporaryFiles, AnEndingSignalWaitsForTheEndOfAHoldWhicheverThreadItLandsIn) {
  enum class Before { nothing, blocked, blocked_here, ignored, own_handler };
  const struct {
    const char* what;
    Before before;
    bool other_thread;
    bool ends;  // the process ends by the signal; otherwise it goes on
    bool told;  // the hold tells it waiting
  } cases[] = {
      {"handed to another thread", Before::nothing, true, true, true},
      {"blocked before the hold in every thread", Before::blocked, true, false, false},
      {"blocked before the hold in the holding thread alone", Before::blocked_here, true, true,
       false},
      {"ignored before the hold", Before::ignored, true, false, false},
      {"taken by a handler of the program's own", Before::own_handler, false, false, false},
  };
  for (const auto& c : cases) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      const std::string what = std::string(c.what) + ", " + ::strsignal(sig);
      const pid_t child = fork_in_empty_dir();
      ASSERT_GE(child, 0);
      if (child == 0) {
        sigset_t just;
        sigemptyset(&just);
        sigaddset(&just, sig);
        if (c.before == Before::ignored) ::signal(sig, SIG_IGN);
        if (c.before == Before::own_handler) ::signal(sig, note_signal);
        sigset_t blocked_there;
        sigemptyset(&blocked_there);
        if (c.before == Before::blocked) blocked_there = just;
        std::optional<OtherThread> other;
        if (c.other_thread) other.emplace(blocked_there);
        if (c.before == Before::blocked || c.before == Before::blocked_here) {
          ::pthread_sigmask(SIG_BLOCK, &just, nullptr);
        }
        const int dir = ::open(".", O_RDONLY | O_DIRECTORY);
        const TemporaryFileGuard guard(dir, ".orvelle-0123456789abcdef.tmp");
        std::ofstream(".orvelle-0123456789abcdef.tmp") << "secret";
        {
          const EndingSignalsHeld held;
          // Sent to the process, as kill(1) sends it: the holding thread blocks it, so the kernel
          // hands it to the other thread where that one lets it through.
          ::kill(::getpid(), sig);
          if (c.before == Before::nothing && !other->woken()) ::_exit(101);
          // The other thread ends the process meanwhile.
          if (c.before == Before::blocked_here) {
            ::sleep(5);
            ::_exit(102);
          }
          std::ofstream("told") << held.waiting();
        }
        std::ofstream("after") << "went on";
        ::_exit(7);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      std::set<std::string> left = {"told"};
      if (c.ends) {
        ASSERT_TRUE(WIFSIGNALED(status)) << what << ": " << status;
        EXPECT_EQ(WTERMSIG(status), sig) << what;
        // Ended by it in the other thread at once, as without the hold.
        if (!c.told) left.clear();
      } else {
        ASSERT_TRUE(WIFEXITED(status)) << what << ": " << status;
        EXPECT_EQ(WEXITSTATUS(status), 7) << what;
        left.insert({".orvelle-0123456789abcdef.tmp", "after"});
        if (c.before == Before::own_handler) left.insert("handled");
      }
      EXPECT_EQ(names(), left) << what;
      if (c.told || !c.ends) {
        EXPECT_EQ(ov::testing::read_scratch_file(dir_ / "told"), std::to_string(c.told ? sig : 0))
            << what;
      }
    }
  }
}

// A step that tells the signal its hold finds waiting ends the process by it there and then, as
// the handler would, whichever thread the signal is with: the temporaries known and the folders
// made for them go, and nothing after the step runs. Sent to the process, it may be taken by
// another thread once the step has looked, whose handler could run only after the hold.
TEST_F(TemporaryFiles, AStepThatTellsAWaitingSignalEndsTheProcessByIt) {
  for (const bool elsewhere : {false, true}) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      const std::string what =
          std::string(::strsignal(sig)) + (elsewhere ? ", taken by another thread" : ", raised");
      const pid_t child = fork_in_empty_dir();
      ASSERT_GE(child, 0);
      if (child == 0) {
        MadeFolders made;
        if (!make_folders("made/deeper", FolderMaking{.made = &made})) ::_exit(100);
        const int dir = ::open("made/deeper", O_RDONLY | O_DIRECTORY);
        const TemporaryFileGuard guard(dir, ".orvelle-0123456789abcdef.tmp");
        std::ofstream("made/deeper/.orvelle-0123456789abcdef.tmp") << "secret";
        EndingSignalsHeld held;
        if (elsewhere) {
          ::kill(::getpid(), sig);
        } else {
          ::raise(sig);
        }
        const int told = held.waiting();
        std::ofstream("told") << told;
        if (elsewhere) {
          // Another thread takes the signal after the look, and no handler runs for it: as when
          // the kernel hands it to a library's thread whose handler has not run yet. The
          // process's pending signals no longer hold it, and nothing passes it to this thread.
          std::atomic<int> taken{0};
          std::thread([&taken] {
            const sigset_t ending = ending_signals();
            ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
            siginfo_t info{};
            if (::sigwaitinfo(&ending, &info) > 0) taken = 1;
            while (true) ::pause();
          }).detach();
          for (int i = 0; i < 5000 && taken.load() == 0; ++i) ::usleep(1000);
          if (taken.load() == 0) ::_exit(101);
        }
        if (told != 0) held.end_process_by(told);
        std::ofstream("after") << "went on";
        ::_exit(7);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << what << ": " << status;
      EXPECT_EQ(WTERMSIG(status), sig) << what;
      EXPECT_EQ(names(), std::set<std::string>{"told"}) << what;
      EXPECT_EQ(ov::testing::read_scratch_file(dir_ / "told"), std::to_string(sig)) << what;
    }
  }
}

// As the first process of a pid namespace (a container's entry point with no init) the kernel
// drops a signal at its default action that the process sends itself, so the signal raised again
// to end the process does nothing there. A stop still ends the process at once, with the exit
// status 128 + the signal, the temporary and the folders made for it removed: one that the handler
// takes (the signal sent to the process while a temporary lives), and one that a step tells.
TEST_F(TemporaryFiles, AStopEndsTheFirstProcessOfAPidNamespaceToo) {
  if (!ov::test::pid_namespaces_permitted()) {
    GTEST_SKIP() << "no pid namespace can be made here (it needs root)";
  }
  for (const bool step : {false, true}) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      const std::string what =
          std::string(::strsignal(sig)) + (step ? ", told by a step" : ", taken by the handler");
      const pid_t child = fork_in_empty_dir(true);
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (::getpid() != 1) ::_exit(100);
        MadeFolders made;
        if (!make_folders("made/deeper", FolderMaking{.made = &made})) ::_exit(101);
        const int dir = ::open("made/deeper", O_RDONLY | O_DIRECTORY);
        const TemporaryFileGuard guard(dir, ".orvelle-0123456789abcdef.tmp");
        std::ofstream("made/deeper/.orvelle-0123456789abcdef.tmp") << "secret";
        if (step) {
          EndingSignalsHeld held;
          ::kill(::getpid(), sig);
          const int told = held.waiting();
          if (told != 0) held.end_process_by(told);
        } else {
          ::kill(::getpid(), sig);
        }
        std::ofstream("after") << "went on";
        ::_exit(7);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << what << ": " << status;
      EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << what;
      EXPECT_EQ(names(), std::set<std::string>{}) << what;
    }
  }
}

// The folders made for a file that goes unwritten go again, innermost first, when their writer
// ends without keeping them, or when a signal ends the process (after the temporary in them):
// exactly those made, by their names, each only while it is empty and still the folder made. A
// folder there before stays, as do one filled meanwhile and a folder put in the place of one
// made; kept, they all stay.
TEST_F(TemporaryFiles, TheFoldersMadeForAnUnwrittenFileGoAgain) {
  enum class Meanwhile { nothing, filled, replaced, kept };
  const struct {
    const char* what;
    const char* file;  // the file the folders are made for
    Meanwhile meanwhile;
    std::set<std::string> left;  // below the test's folder
  } cases[] = {
      {"nothing meanwhile", "there/new/deeper/out.env", Meanwhile::nothing, {"there"}},
      {"made through ..", "there/new/../other/out.env", Meanwhile::nothing, {"there"}},
      {"a file put in the outer one", "there/new/deeper/out.env", Meanwhile::filled,
       {"there", "there/new", "there/new/mine"}},
      {"the inner one moved away and another put in its place", "there/new/deeper/out.env",
       Meanwhile::replaced,
       {"there", "there/moved", "there/new", "there/new/deeper"}},
      {"kept", "there/new/deeper/out.env", Meanwhile::kept,
       {"there", "there/new", "there/new/deeper"}},
  };
  for (const auto& c : cases) {
    for (const int sig : {0, SIGINT, SIGTERM}) {
      const std::string what =
          std::string(c.what) + ", " + (sig == 0 ? "ended unkept" : ::strsignal(sig));
      fs::remove_all(dir_);
      fs::create_directories(dir_ / "there");
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (::chdir(dir_.c_str()) != 0) ::_exit(100);
        {
          const fs::path folder = fs::path(c.file).parent_path();
          MadeFolders made;
          if (!make_folders(folder, FolderMaking{.made = &made})) ::_exit(102);
          const int innermost = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          auto temporary = TemporaryFile::create(innermost, 0600);
          if (!temporary) ::_exit(101);
          switch (c.meanwhile) {
            case Meanwhile::nothing: break;
            case Meanwhile::filled: std::ofstream("there/new/mine") << "the user's"; break;
            case Meanwhile::replaced:
              fs::rename("there/new/deeper", "there/moved");
              fs::create_directory("there/new/deeper");
              break;
            case Meanwhile::kept: made.keep(); break;
          }
          if (sig != 0) ::raise(sig);
        }
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      if (sig == 0) {
        ASSERT_TRUE(WIFEXITED(status)) << what << ": " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << what;
      } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << what << ": " << status;
        EXPECT_EQ(WTERMSIG(status), sig) << what;
      }
      std::set<std::string> left;
      for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
        left.insert(entry.path().lexically_relative(dir_).string());
      }
      EXPECT_EQ(left, c.left) << what;
    }
  }
}

// Sets the times of a file (not following a link) `age` into the past.
void age(const fs::path& path, std::chrono::seconds age) {
  const std::time_t then = std::time(nullptr) - age.count();
  const timespec times[2] = {{then, 0}, {then, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Runs `sweep` of the folder in a process of its own: a process looks at a folder once.
void sweep_in_child(const fs::path& dir) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    remove_ended_writers_temporaries(fd);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
}

// The sweep of a folder removes the temporaries no writer holds any more, and nothing else: a
// temporary of the one scheme whose lock it can take, at once; one of the earlier placing
// writer's hidden names once it has been left untouched for a day, whatever its pid says (a pid
// tells nothing of a writer in another pid namespace or on another host). Links, folders and
// names of any other form stay, however old: the forms earlier writers made of a file's own name
// too, which a user's file may have ("notes.tmp1-2"), since the sweep knows no file they belong
// to.
TEST_F(TemporaryFiles, TheSweepRemovesWhatNoWriterHoldsAndNothingElse) {
  const std::string dead = std::to_string(ended_pid());
  const std::string running = std::to_string(::getpid());
  const auto day = std::chrono::seconds(earlier_leftover_age) + std::chrono::seconds(60);
  const auto hour = std::chrono::seconds(3600);
  enum Kind { file, link, folder };
  const struct {
    std::string name;
    std::chrono::seconds age;
    Kind kind;
    bool removed;
  } cases[] = {
      // The one scheme: judged by its lock (nobody holds these).
      {".orvelle-0123456789abcdef.tmp", {}, file, true},
      {".orvelle-fedcba9876543210.tmp", day, file, true},
      {".orvelle-00000000000000aa.tmp", {}, link, false},
      {".orvelle-00000000000000bb.tmp", {}, folder, false},
      // Earlier versions' placing writer: by age alone.
      {".orvelle-" + dead + "-0123456789abcdef.tmp", {}, file, false},
      {".orvelle-" + dead + "-00000000000000dd.tmp", hour, file, false},
      {".orvelle-" + running + "-0123456789abcdef.tmp", day, file, true},
      {".orvelle-1-fedcba9876543210.tmp", day, file, true},
      {".orvelle-" + dead + "-00000000000000cc.tmp", day, link, false},
      // Earlier versions' writer of secrets and plug-in caches: only beside their own files.
      {"bootstrap.toml.tmp." + dead + ".0123456789abcdef", day, file, false},
      {"config.toml.tmp." + running + ".fedcba9876543210", day, file, false},
      {"0a1b2c.tmp" + dead + "-17", day, file, false},
      // A user's names of those forms.
      {"report.tmp2024-06", day, file, false},
      {"notes.tmp1-2", day, file, false},
      {"db.tmp20240101-1200", day, file, false},
      {"backup.tar.tmp.1.0123456789abcdef", day, file, false},
      // Other forms, however old.
      {".orvelle-0123456789ABCDEF.tmp", day, file, false},
      {".orvelle-0123456789abcde.tmp", day, file, false},
      {".orvelle-0123456789abcdef.tmp.x", day, file, false},
      {".orvelle-" + dead + "-0123456789ABCDEF.tmp", day, file, false},
      {".orvelle--0123456789abcdef.tmp", day, file, false},
      {".orvelle-x1-0123456789abcdef.tmp", day, file, false},
      {".orvelle-write.tmp", day, file, false},
      {"notes.tmp", day, file, false},
      {".tmp1-2", day, file, false},
      {"a.tmp1-", day, file, false},
      {"a.tmp.1.0123456789abcde", day, file, false},
      {"config.toml.tmp", day, file, false},
      {"outside", day, file, false},
  };
  std::set<std::string> expected;
  for (const auto& c : cases) {
    const fs::path path = dir_ / c.name;
    if (fs::exists(fs::symlink_status(path))) continue;  // a name given twice: the first stands
    if (c.kind == file) std::ofstream(path) << "left";
    if (c.kind == link) fs::create_symlink(dir_ / "outside", path);
    if (c.kind == folder) fs::create_directory(path);
    age(path, c.age);
    if (!c.removed) expected.insert(c.name);
  }
  sweep_in_child(dir_);
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(fs::file_size(dir_ / "outside"), 4u);
}

// An earlier version's temporary named after a file is removed only by the writer of that kind of
// file, beside that very file, by the exact name that writer gave it: "{name}.tmp" at once, the
// others once untouched for a day and only while they are regular files. Every other name stays,
// a user's names of the same shape beside another file included.
TEST_F(TemporaryFiles, AnEarlierWritersLeftoverGoesOnlyBesideItsOwnFile) {
  const std::string dead = std::to_string(ended_pid());
  const auto day = std::chrono::seconds(earlier_leftover_age) + std::chrono::seconds(60);
  enum Kind { file, link, folder };
  const struct {
    EarlierWriter writer;
    std::string target;
    std::string name;
    std::chrono::seconds age;
    Kind kind;
    bool removed;
  } cases[] = {
      {EarlierWriter::private_file, "out.env", "out.env.tmp", {}, file, true},
      {EarlierWriter::private_file, "out.env", "out.env.tmp", {}, link, true},
      {EarlierWriter::private_file, "out.env", "out.env.tmp." + dead + ".0123456789abcdef", day,
       file, true},
      {EarlierWriter::private_file,
       "out.env",
       "out.env.tmp." + dead + ".0123456789abcdef",
       {},
       file,
       false},
      {EarlierWriter::private_file, "out.env", "out.env.tmp." + dead + ".0123456789abcdef", day,
       link, false},
      {EarlierWriter::private_file, "out.env", "out.env.tmp." + dead + ".0123456789abcdef", day,
       folder, false},
      {EarlierWriter::private_file, "out.env", "other.env.tmp", day, file, false},
      {EarlierWriter::private_file, "out.env", "other.env.tmp." + dead + ".0123456789abcdef", day,
       file, false},
      {EarlierWriter::private_file, "out.env", "out.env.tmp." + dead + ".0123456789ABCDEF", day,
       file, false},
      {EarlierWriter::private_file, "out.env", "backup.tmp2024-06", day, file, false},
      {EarlierWriter::private_file, "out.env", "out.tmp1-2", day, file, false},
      {EarlierWriter::cache, "0a1b2c.cwasm", "0a1b2c.tmp" + dead + "-17", day, file, true},
      {EarlierWriter::cache, "0a1b2c.cwasm", "0a1b2c.tmp" + dead + "-17", {}, file, false},
      {EarlierWriter::cache, "0a1b2c.cwasm.sha256", "0a1b2c.cwasm.tmp" + dead + "-0", day, file,
       true},
      {EarlierWriter::cache, "0a1b2c.cwasm", "0a1b2d.tmp" + dead + "-17", day, file, false},
      {EarlierWriter::cache, "0a1b2c.cwasm", "0a1b2c.tmp" + dead + "-", day, file, false},
      {EarlierWriter::cache, "0a1b2c.cwasm", "0a1b2c.cwasm.tmp", day, file, false},
      {EarlierWriter::none, "notes", "notes.tmp", day, file, false},
      {EarlierWriter::none, "notes", "notes.tmp1-2", day, file, false},
      {EarlierWriter::none, "notes", "notes.tmp." + dead + ".0123456789abcdef", day, file, false},
  };
  for (const auto& c : cases) {
    const std::string what = c.target + " " + c.name;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "outside") << "kept";
    const fs::path path = dir_ / c.name;
    if (c.kind == file) std::ofstream(path) << "left";
    if (c.kind == link) fs::create_symlink(dir_ / "outside", path);
    if (c.kind == folder) fs::create_directory(path);
    age(path, c.age);
    const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    remove_earlier_leftovers(fd, c.target, c.writer);
    ::close(fd);
    std::set<std::string> expected = {"outside"};
    if (!c.removed) expected.insert(c.name);
    EXPECT_EQ(names(), expected) << what;
    EXPECT_EQ(fs::file_size(dir_ / "outside"), 4u) << what;
  }
}

// A writer holds the lock of its temporary for the temporary's whole life. Another writer's sweep
// of the folder leaves it, and the first writer's file is put in place; once the writer is
// killed, the lock is gone with it and the next sweep removes what it left.
TEST_F(TemporaryFiles, ALiveWritersTemporaryIsKeptAndAKilledOnesRemoved) {
  int made[2], go_on[2];
  ASSERT_EQ(::pipe(made), 0);
  ASSERT_EQ(::pipe(go_on), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int dir = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    auto temporary = TemporaryFile::create(dir, 0600);
    if (!temporary) ::_exit(100);
    (void)!::write(made[1], "m", 1);
    char c = 0;
    if (::read(go_on[0], &c, 1) != 1) ::_exit(101);
    if (c == 'k') ::pause();  // to be killed while it holds the temporary
    (void)!::write(temporary->fd(), "content", 7);
    auto placed = temporary->put_at("placed", true);
    ::_exit(placed && *placed ? 0 : 102);
  }
  char c = 0;
  ASSERT_EQ(::read(made[0], &c, 1), 1);
  const std::set<std::string> during = names();
  ASSERT_EQ(during.size(), 1u);
  EXPECT_TRUE(is_temporary_name(*during.begin())) << *during.begin();

  sweep_in_child(dir_);
  EXPECT_EQ(names(), during);
  ASSERT_EQ(::write(go_on[1], "p", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(names(), std::set<std::string>{"placed"});

  // The same, killed while it holds its temporary.
  fs::remove(dir_ / "placed");
  const pid_t killed = ::fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    const int dir = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    auto temporary = TemporaryFile::create(dir, 0600);
    if (!temporary) ::_exit(100);
    (void)!::write(made[1], "m", 1);
    ::pause();
    ::_exit(0);
  }
  ASSERT_EQ(::read(made[0], &c, 1), 1);
  const std::set<std::string> left = names();
  ASSERT_EQ(left.size(), 1u);
  sweep_in_child(dir_);
  EXPECT_EQ(names(), left);
  ::kill(killed, SIGKILL);
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  sweep_in_child(dir_);
  EXPECT_EQ(names(), std::set<std::string>{});
  for (const int fd : {made[0], made[1], go_on[0], go_on[1]}) ::close(fd);
}

// A temporary that another process removed while its writer held it makes the placing fail
// naming it, and nothing is put at the target.
TEST_F(TemporaryFiles, ATemporaryRemovedByAnotherFailsNamingIt) {
  const int dir = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  auto temporary = TemporaryFile::create(dir, 0600);
  ASSERT_TRUE(temporary) << temporary.error().full_text();
  const std::string name = temporary->name();
  fs::remove(dir_ / name);
  const auto placed = temporary->put_at("target", true);
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error().full_text(),
            "its temporary file \"" + name + "\" was removed by another process meanwhile");
  EXPECT_EQ(names(), std::set<std::string>{});
  ::close(dir);
}

TEST_F(TemporaryFiles, ATemporaryNameIsDrawnAnewAndAsLongWhateverTheTarget) {
  const std::string first = temporary_name(), second = temporary_name();
  EXPECT_NE(first, second);
  EXPECT_TRUE(is_temporary_name(first)) << first;
  EXPECT_EQ(first.size(), std::string_view(".orvelle-0123456789abcdef.tmp").size());
  EXPECT_FALSE(is_temporary_name(".orvelle-" + std::to_string(::getpid()) + "-" +
                                 first.substr(9)));
}

}  // namespace
}  // namespace ov::lib
