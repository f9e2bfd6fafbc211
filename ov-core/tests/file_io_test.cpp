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
  // Root reads files whatever their mode, so only others see the permission error.
  if (::geteuid() == 0) return;
  const fs::path locked = dir_ / "locked";
  { std::ofstream(locked) << "secret"; }
  ::chmod(locked.c_str(), 0);
  auto read = read_file(locked);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().full_text(), "Permission denied (os error 13)");
}

// Where a file is read, anything but a regular file is refused at once: a device would give
// bytes without end, a FIFO would wait for a writer for ever.
TEST_F(FileIo, RefusesWhatIsNotARegularFileWithoutBlocking) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& path : {fs::path("/dev/zero"), fs::path("/dev/null"), fifo, dir_}) {
    auto maybe = read_file_if_exists(path);
    ASSERT_FALSE(maybe) << path;
    EXPECT_EQ(maybe.error().full_text(), "not a regular file") << path;
  }
}

TEST_F(FileIo, RefusesAFileOverTheLimitBeforeReadingIt) {
  // Sparse: its size is over the limit, its blocks are not.
  const fs::path big = dir_ / "big";
  { std::ofstream(big) << "x"; }
  fs::resize_file(big, read_limit + 1);
  auto read = read_file(big);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().full_text(), "file over 1 GiB");

  fs::resize_file(big, 3);
  EXPECT_TRUE(read_file(big));
}

TEST(AppendWithin, KeepsTextAndCapacityWithinTheLimit) {
  std::string text;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(append_within(text, "0123456789", 100));
  EXPECT_EQ(text.size(), 100u);
  EXPECT_LE(text.capacity(), 100u);
  EXPECT_FALSE(append_within(text, "x", 100));
  EXPECT_EQ(text.size(), 100u);

  std::string other = "abc";
  EXPECT_FALSE(append_within(other, "defg", 6));  // nothing of it is appended
  EXPECT_EQ(other, "abc");
  EXPECT_TRUE(append_within(other, "def", 6));
  EXPECT_EQ(other, "abcdef");
}

TEST(SizeText, NamesTheLargestWholeUnit) {
  EXPECT_EQ(size_text(read_limit), "1 GiB");
  EXPECT_EQ(size_text(std::size_t{3} << 20), "3 MiB");
  EXPECT_EQ(size_text(2048), "2 KiB");
  EXPECT_EQ(size_text(1000), "1000 bytes");
}

}  // namespace
}  // namespace ov::lib
