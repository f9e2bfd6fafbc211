#include "ov/core/ascii.hpp"

#include <gtest/gtest.h>

namespace ov::ascii {
namespace {

TEST(Ascii, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(iequals("Retry-After", "retry-after"));
  EXPECT_TRUE(iequals("", ""));
  EXPECT_FALSE(iequals("retry-after", "retry-afte"));
  EXPECT_FALSE(iequals("[", "{"));                // '[' + 32 is '{': only A to Z fold
  EXPECT_FALSE(iequals("\xC3\x89", "\xC3\xA9"));  // É and é are not ASCII
  EXPECT_EQ(to_lower("Host.NAME-1\xC3\x89"), "host.name-1\xC3\x89");
}

}  // namespace
}  // namespace ov::ascii
