#include "ov/core/file_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
  ASSERT_EQ(byte, 'y');
  auto busy = try_lock_file(path);
  ASSERT_TRUE(busy);
  EXPECT_FALSE(busy->has_value());

  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  auto waited = lock_file(path);
  EXPECT_TRUE(waited);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(FileLockTest, ALinkOrAMissingFolderIsAnErrorNamingThePath) {
  { std::ofstream(dir_ / "victim") << "keep"; }
  fs::create_symlink(dir_ / "victim", dir_ / "lock");
  for (const fs::path& path : {dir_ / "lock", dir_ / "missing" / "lock"}) {
    auto locked = try_lock_file(path);
    ASSERT_FALSE(locked) << path;
    EXPECT_EQ(locked.error().full_text().rfind(path.string() + ": ", 0), 0u)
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
