#include "ov/core/quote.hpp"

#include <gtest/gtest.h>

#include <iomanip>

namespace ov {
namespace {

TEST(Quoted, EscapesAsMessagesShowUserText) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"Telegraf", R"("Telegraf")"},
      {"it's", R"("it's")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {std::string_view("\t\r\n\0", 4), R"("\t\r\n\0")"},
      {"\x01\x1b\x7f", R"("\u{1}\u{1b}\u{7f}")"},
      {"a b", R"("a b")"},
      {"\xC2\xA0", R"("\u{a0}")"},        // NO-BREAK SPACE (Zs)
      {"\xE2\x80\xA8", R"("\u{2028}")"},  // LINE SEPARATOR (Zl)
      {"\xE2\x80\x8B", R"("\u{200b}")"},  // ZERO WIDTH SPACE (Cf)
      {"\xEE\x80\x80", R"("\u{e000}")"},  // private use (Co)
      {"\xCD\xB8", R"("\u{378}")"},       // unassigned (Cn)
      {"e\xCC\x81", R"("e\u{301}")"},     // combining acute accent
      {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"\xFF", "\"\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted(c.text), c.want);
}

TEST(Quoted, StdStringArgumentsDoNotReachStdQuoted) {
  std::string text = "a\"b";
  const std::string constant = "c";
  EXPECT_EQ(quoted(text), R"("a\"b")");
  EXPECT_EQ(quoted(constant), R"("c")");
  EXPECT_EQ(quoted(std::string("d\n")), R"("d\n")");
}

TEST(QuotedChar, EscapesTheSingleQuoteNotTheDoubleOne) {
  EXPECT_EQ(quoted_char(U'a'), "'a'");
  EXPECT_EQ(quoted_char(U'\''), R"('\'')");
  EXPECT_EQ(quoted_char(U'"'), R"('"')");
  EXPECT_EQ(quoted_char(U'\\'), R"('\\')");
  EXPECT_EQ(quoted_char(U'\t'), R"('\t')");
  EXPECT_EQ(quoted_char(U'\0'), R"('\0')");
  EXPECT_EQ(quoted_char(0x301), R"('\u{301}')");
  EXPECT_EQ(quoted_char(0xE9), "'\xC3\xA9'");
}

}  // namespace
}  // namespace ov

namespace ov {
namespace {

TEST(TerminalText, EscapesWhatCouldDriveOrFoolATerminal) {
  struct Case {
    std::string_view text;
    LineFeeds line_feeds;
    std::string_view shown;
  };
  const Case cases[] = {
      {"web-01", LineFeeds::escape, "web-01"},
      {"\x1b]0;owned\x07host", LineFeeds::escape, "\\u{1b}]0;owned\\u{7}host"},
      {"a\r\nerror: fake", LineFeeds::escape, "a\\r\\nerror: fake"},
      {"a\r\nb", LineFeeds::keep, "a\\r\nb"},
      {"tab\tstays", LineFeeds::escape, "tab\tstays"},
      {std::string_view("nul\0x", 5), LineFeeds::keep, "nul\\0x"},
      {"del\x7f", LineFeeds::keep, "del\\u{7f}"},
      {"c1\xc2\x9b"
       "31m",
       LineFeeds::keep, "c1\\u{9b}31m"},
      {"\xe2\x80\xae"
       "gnp.exe",
       LineFeeds::keep, "\\u{202e}gnp.exe"},
      {"\xe2\x81\xa6x\xe2\x81\xa9", LineFeeds::keep, "\\u{2066}x\\u{2069}"},
      {"caf\xc3\xa9 \xe2\x86\x92 \"q\" \\", LineFeeds::keep, "caf\xc3\xa9 \xe2\x86\x92 \"q\" \\"},
      {"bad\x9b", LineFeeds::keep, "bad\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    const std::string shown = terminal_text(c.text, c.line_feeds);
    EXPECT_EQ(shown, c.shown) << quoted(c.text);
    EXPECT_EQ(terminal_text(shown, c.line_feeds), shown) << "twice: " << quoted(c.text);
  }
}

}  // namespace
}  // namespace ov
