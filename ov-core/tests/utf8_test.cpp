#include "ov/core/utf8.hpp"

#include <gtest/gtest.h>

namespace ov::utf8 {
namespace {

TEST(Utf8, Validation) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA9", true},           // é
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x82", false},          // truncated
      {"\x80", false},              // lone continuation
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid(c.text), c.valid) << c.text;

  // Long ASCII runs are checked eight bytes at a time: a bad or multi-byte sequence at any
  // offset, across a word's edge included, is still found.
  for (std::size_t at = 0; at < 20; ++at) {
    std::string text(24, 'a');
    text.replace(at, 2, "\xC3\xA9");
    EXPECT_TRUE(is_valid(text)) << at;
    text[at + 1] = 'x';
    EXPECT_FALSE(is_valid(text)) << at;
    text.assign(24, 'a');
    text[at] = '\xFF';
    EXPECT_FALSE(is_valid(text)) << at;
  }
}

TEST(Utf8, LossyDecodingReplacesEachMaximalSubpart) {
  // The examples of the Unicode standard's table 3-8.
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(decode_lossy("a\xF1\x80\x80"
                         "b"),
            "a" + fffd + "b");
  EXPECT_EQ(decode_lossy("\xC0\xAF"), fffd + fffd);
  EXPECT_EQ(decode_lossy("\xE0\x80\xAF"), fffd + fffd + fffd);
  EXPECT_EQ(decode_lossy("\xED\xA0\x80"), fffd + fffd + fffd);
  EXPECT_EQ(decode_lossy("\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42"),
            fffd + fffd + fffd + fffd + fffd + "A" + fffd + fffd + "B");
  EXPECT_EQ(decode_lossy("\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41"), fffd + fffd + fffd + fffd + "A");
  EXPECT_EQ(decode_lossy("ok \xC3\xA9"), "ok \xC3\xA9");
}

TEST(Utf8, CountsScalarValues) {
  EXPECT_EQ(count_scalars(""), 0u);
  EXPECT_EQ(count_scalars("abc"), 3u);
  EXPECT_EQ(count_scalars("\xC3\xA9t\xC3\xA9"), 3u);
  EXPECT_EQ(count_scalars("\xF0\x9F\x98\x80"), 1u);
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim("  a b \t\n"), "a b");
  EXPECT_EQ(trim("\xC2\xA0x\xE3\x80\x80"), "x");      // NO-BREAK SPACE, IDEOGRAPHIC SPACE
  EXPECT_EQ(trim("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // ZERO WIDTH SPACE is not White_Space
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim(""), "");
}

TEST(Utf8, AppendEncodesEveryLength) {
  std::string s;
  for (char32_t cp : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600'}) append(s, cp);
  EXPECT_EQ(s, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(Utf8LineColumn, CountsLinesAndCharacters) {
  const struct {
    std::string_view text;
    std::size_t offset, line, column, moved_to;
  } cases[] = {
      {"", 0, 1, 1, 0},
      {"ab\ncd", 4, 2, 2, 4},
      {"\xc3\xa9 x", 3, 1, 3, 3},   // one character before, of two bytes
      {"\xc3\xa9 x", 1, 1, 1, 0},   // inside a character: its first byte
      {"a\r\rb", 3, 1, 4, 3},       // a carriage return is no line break
      {"ab", 99, 1, 3, 2},          // past the end: the end
  };
  for (const auto& c : cases) {
    const utf8::LineColumn at = utf8::line_column(c.text, c.offset);
    EXPECT_EQ(at.line, c.line) << c.text;
    EXPECT_EQ(at.column, c.column) << c.text;
    EXPECT_EQ(at.offset, c.moved_to) << c.text;
  }
}

}  // namespace
}  // namespace ov::utf8
