#include "ov/core/name_length.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ov/core/quote.hpp"

namespace ov::lib {
namespace {

namespace fs = std::filesystem;

// The names a write would make are held against the file system's own limit, asked of the
// nearest directory that exists: the file's name, and those of folders still to be made.
TEST(NameLength, EveryNameStillToBeMadeMustFitTheFileSystem) {
  char pattern[] = "/tmp/ov-names-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const int fd = ::open(pattern, O_RDONLY | O_DIRECTORY);
  const std::size_t longest = longest_name_at(fd);
  ::close(fd);
  ASSERT_GE(longest, 14u);  // POSIX's least
  EXPECT_EQ(longest_name_in(dir / "not/made/yet"), longest);
  const std::string fits(longest, 'a'), over(longest + 1, 'b');
  const std::string limit = std::to_string(longest);
  const struct {
    fs::path path;
    std::string fault;  // empty: it fits
  } cases[] = {
      {dir / fits, ""},
      {dir / "new" / fits, ""},
      {dir / over, "its name has " + std::to_string(longest + 1) + " bytes, more than the " +
                       limit + " that a file name may have there"},
      {dir / over / "a.png", "its folder " + quoted(over) + " has " + std::to_string(longest + 1) +
                                 " bytes, more than the " + limit +
                                 " that a file name may have there"},
      {dir / "new" / over / fits, "its folder " + quoted(over) + " has " +
                                      std::to_string(longest + 1) + " bytes, more than the " +
                                      limit + " that a file name may have there"},
  };
  for (const auto& c : cases) {
    const auto checked = check_name_lengths(c.path);
    EXPECT_EQ(checked ? std::string() : checked.error().full_text(), c.fault) << c.path;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ov::lib
