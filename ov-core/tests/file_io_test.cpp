#include "ov/core/file_io.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ov::lib {
namespace {

namespace fs = std::filesystem;

class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ov-file-io-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    ::chmod(dir_.c_str(), 0700);
    fs::remove_all(dir_);
  }

  fs::path dir_;
};

TEST_F(FileIo, ReadsEveryByteOfALargeFile) {
  // Larger than one read, with NUL bytes and no final newline.
  std::string content;
  for (int i = 0; i < 20000; ++i) content += static_cast<char>(i % 256);
  const fs::path path = dir_ / "blob";
  { std::ofstream(path, std::ios::binary) << content; }

  auto read = read_file(path);
  ASSERT_TRUE(read) << read.error().full_text();
  EXPECT_EQ(*read, content);

  auto maybe = read_file_if_exists(path);
  ASSERT_TRUE(maybe);
  ASSERT_TRUE(maybe->has_value());
  EXPECT_EQ(**maybe, content);
}

TEST_F(FileIo, AnEmptyFileIsAnEmptyTextNotAMissingOne) {
  const fs::path path = dir_ / "empty";
  { std::ofstream(path) << ""; }
  auto maybe = read_file_if_exists(path);
  ASSERT_TRUE(maybe);
  ASSERT_TRUE(maybe->has_value());
  EXPECT_EQ(**maybe, "");
}

TEST_F(FileIo, AMissingFileFailsOnlyWhenItMustExist) {
  const fs::path path = dir_ / "absent";
  auto maybe = read_file_if_exists(path);
  ASSERT_TRUE(maybe);
  EXPECT_FALSE(maybe->has_value());

  auto read = read_file(path);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().full_text(), "No such file or directory (os error 2)");
}

TEST_F(FileIo, OtherFailuresAreErrorsEvenWhenTheFileMayBeMissing) {
  // A directory cannot be read as a file; the error carries no context of its own.
  auto maybe = read_file_if_exists(dir_);
  ASSERT_FALSE(maybe);
  EXPECT_EQ(maybe.error().full_text(), "Is a directory (os error 21)");

  // Root reads files whatever their mode, so only others see the permission error.
  if (::geteuid() == 0) return;
  const fs::path locked = dir_ / "locked";
  { std::ofstream(locked) << "secret"; }
  ::chmod(locked.c_str(), 0);
  auto read = read_file(locked);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().full_text(), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace ov::lib
