/*
 * Tests base64::decode on the strict standard alphabet. Whole groups and groups with correct
 * padding decode; every other form fails with a message that names the problem and a character
 * position.
 */
#include "ov/core/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ov {
namespace {

TEST(Base64, DecodesWholeAndPaddedGroups) {
  const struct {
    std::string text, bytes;
  } cases[] = {
      {"", ""},
      {"aGk=", "hi"},
      {"aGkh", "hi!"},
      {"QQ==", "A"},
      {"+/8=", std::string("\xfb\xff", 2)},
      {"AAAA", std::string(3, '\0')},
  };
  for (const auto& c : cases) {
    const auto bytes = base64::decode(c.text);
    // ASSERT stops the loop before *bytes is read on failure, and the message shows the error
    // text.
    ASSERT_TRUE(bytes) << c.text << ": " << bytes.error().full_text();
    EXPECT_EQ(*bytes, c.bytes) << c.text;
  }
}

TEST(Base64, RefusesAnythingButTheStrictForm) {
  const struct {
    std::string text, message;
  } cases[] = {
      {"QQ", "base64 does not decode: invalid length at 2"},
      {"aG!=", "base64 does not decode: invalid symbol at 2"},
      {"aGl=", "base64 does not decode: non-zero trailing bits at 2"},
      {"QR==", "base64 does not decode: non-zero trailing bits at 1"},
      {"Q===", "base64 does not decode: invalid padding length at 1"},
      {"aG=k", "base64 does not decode: invalid symbol at 2"},
      {"aGk=aGk=", "base64 does not decode: invalid symbol at 3"},
      // No white space and no URL-safe alphabet here: callers that allow blanks remove them.
      {"aG k", "base64 does not decode: invalid symbol at 2"},
      {"aGk\n", "base64 does not decode: invalid symbol at 3"},
      {"-_8=", "base64 does not decode: invalid symbol at 0"},
  };
  for (const auto& c : cases) {
    const auto bytes = base64::decode(c.text);
    ASSERT_FALSE(bytes) << c.text;
    // The position is the 0-based index of the character at fault: 1 for the 'R' in "QR==", whose
    // low bits would be lost, and 3 for an '=' that has more data after it.
    EXPECT_EQ(bytes.error().full_text(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace ov
