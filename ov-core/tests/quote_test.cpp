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
