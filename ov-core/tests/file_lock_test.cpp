#include "ov/core/file_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace ov::lib {
namespace {

namespace fs = std::filesystem;

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ov-lock-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The lock of `path`, held here as another process would hold it.
  static std::optional<FileLock> hold(const fs::path& path) {
    auto held = try_lock_file(path);
    EXPECT_TRUE(held && held->has_value()) << path;
    return held ? std::move(*held) : std::nullopt;
  }

  fs::path dir_;
};

// flock locks belong to the open file, so two opens in one process contend as two processes do.
TEST_F(FileLockTest, OneHolderAtATimeAndTheLockIsFreedWithItsHolder) {
  const fs::path path = dir_ / "lock";
  auto first = try_lock_file(path);
  ASSERT_TRUE(first && first->has_value());
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto second = try_lock_file(path);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->has_value());

  first->reset();
  auto third = try_lock_file(path);
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->has_value());
}

// A lock file of the user's own that others may read (so open and hold through a read-only
// descriptor) is made owner-only when it is opened, by either way of taking the lock.
TEST_F(FileLockTest, ALockFileOfOnesOwnIsMadeOwnerOnly) {
  for (const bool waiting : {false, true}) {
    const fs::path path = dir_ / (waiting ? "waited" : "tried");
    std::ofstream(path).close();
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    if (waiting) {
      ASSERT_TRUE(lock_file(path));
    } else {
      auto held = try_lock_file(path);
      ASSERT_TRUE(held && held->has_value());
    }
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
  }
}

// The holder is another process, alive and holding when the waiter starts: the waiter is seen
// waiting, and gets the lock once the holder is killed, which leaves no lock behind.
TEST_F(FileLockTest, AKilledHolderLeavesNoLockAndAWaiterGetsItWhenTheHolderEnds) {
  const fs::path path = dir_ / "lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = try_lock_file(path);
    const char byte = (held && held->has_value()) ? 'y' : 'n';
    (void)::write(ready[1], &byte, 1);
    ::pause();  // holds the lock until killed
    std::_Exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ(byte, 'y');

  std::promise<void> waiting;
  LockWait wait;
  wait.notice_after = std::chrono::milliseconds(0);
  wait.give_up_after = std::chrono::seconds(60);  // a waiter that never gets it fails, not hangs
  wait.notice = [&](std::string_view) { waiting.set_value(); };
  auto waiter = std::async(std::launch::async, [&] { return lock_file(path, wait); });
  ASSERT_EQ(waiting.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
      << "the waiter got the lock while its holder lived";

  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  auto waited = waiter.get();
  EXPECT_TRUE(waited) << waited.error().full_text();
}

// A clock that moves only when the waiter pauses: the waits of a minute take no time.
struct FakeTime {
  std::chrono::steady_clock::time_point at{};
  std::chrono::milliseconds paused{0};
  std::function<void(std::chrono::milliseconds)> on_pause;

  LockWait wait(std::vector<std::string>& notices) {
    LockWait w;
    w.now = [this] { return at; };
    w.pause = [this](std::chrono::milliseconds span) {
      EXPECT_GT(span.count(), 0);
      at += span;
      paused += span;
      if (on_pause) on_pause(span);
    };
    w.notice = [&notices, this](std::string_view text) {
      notices.push_back(std::string(text) + " @" + std::to_string(paused.count()));
    };
    return w;
  }
};

TEST_F(FileLockTest, AWaitSaysWhatItWaitsForAfterASecondAndEndsAfterItsBound) {
  // The notice and the error show the path quoted: a line feed in it splits no message, and a
  // control character never reaches a terminal raw.
  const fs::path path = dir_ / "lock\x1b[2J\nerror: forged";
  const std::string quoted_path = "\"" + dir_.string() + "/lock\\u{1b}[2J\\nerror: forged\"";
  auto holder = hold(path);

  FakeTime time;
  std::vector<std::string> notices;
  auto waited = lock_file(path, time.wait(notices));
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().full_text(),
            quoted_path +
                ": another process has held it for 30 s: end that process (a stopped or hung "
                "command, possibly of another user), then try again");
  EXPECT_EQ(time.paused, std::chrono::seconds(30));
  EXPECT_EQ(notices, std::vector<std::string>{"waiting for " + quoted_path +
                                              ", which another process holds @1000"});

  // A holder that lets go while the waiter waits: the waiter gets the lock, told once.
  FakeTime later;
  notices.clear();
  later.on_pause = [&](std::chrono::milliseconds) {
    if (later.paused >= std::chrono::milliseconds(1500)) holder.reset();
  };
  auto got = lock_file(path, later.wait(notices));
  ASSERT_TRUE(got) << got.error().full_text();
  EXPECT_EQ(notices.size(), 1u);
  EXPECT_LT(later.paused, std::chrono::milliseconds(1700));

  // One that lets go within the second says nothing.
  FakeTime quick;
  notices.clear();
  const fs::path other = dir_ / "other";
  auto other_holder = hold(other);
  quick.on_pause = [&](std::chrono::milliseconds) {
    if (quick.paused >= std::chrono::milliseconds(300)) other_holder.reset();
  };
  EXPECT_TRUE(lock_file(other, quick.wait(notices)));
  EXPECT_TRUE(notices.empty());
}

// A lock file that its judge refuses is neither waited for nor locked, and the error names it.
TEST_F(FileLockTest, ARefusedLockFileIsNotWaitedFor) {
  const fs::path path = dir_ / "lock";
  const auto holder = hold(path);
  FakeTime time;
  std::vector<std::string> notices;
  std::optional<FileOwnership> seen;
  auto refused = lock_file(path, time.wait(notices), [&](const FileOwnership& file) -> Result<void> {
    seen = file;
    return fail(Error::facility("not yours"));
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(), "\"" + path.string() + "\": not yours");
  EXPECT_EQ(time.paused.count(), 0);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->uid, ::geteuid());
  EXPECT_EQ(seen->mode, 0600u);
}

TEST_F(FileLockTest, ALinkOrAMissingFolderIsAnErrorNamingThePath) {
  { std::ofstream(dir_ / "victim") << "keep"; }
  fs::create_symlink(dir_ / "victim", dir_ / "lock");
  for (const fs::path& path : {dir_ / "lock", dir_ / "missing" / "lock"}) {
    auto locked = try_lock_file(path);
    ASSERT_FALSE(locked) << path;
    EXPECT_EQ(locked.error().full_text().rfind("\"" + path.string() + "\": ", 0), 0u)
        << locked.error().full_text();
    EXPECT_FALSE(lock_file(path)) << path;
  }
  std::ifstream in(dir_ / "victim");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "keep");
}

}  // namespace
}  // namespace ov::lib
