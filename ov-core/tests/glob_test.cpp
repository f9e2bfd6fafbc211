/*
 * Checks the glob matcher: compile turns a pattern into tokens or an error message, and matches
 * tests a whole text against them, optionally folding ASCII case. The cases cover stars, "?" as
 * one UTF-8 character, bracket classes, backslash escapes, compile errors, compile_all stopping at
 * the first bad pattern, and a star-heavy pattern that must finish.
 */
#include "ov/core/glob.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ov::glob {
namespace {

struct MatchCase {
  std::string_view pattern;
  std::string_view text;
  bool want;
};

// A pattern that fails to compile ends the loop, so only valid patterns are matched.
void expect_matches(std::span<const MatchCase> cases, bool fold_case) {
  for (const auto& c : cases) {
    auto pattern = compile(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().full_text();
    EXPECT_EQ(matches(*pattern, c.text, fold_case), c.want)
        << "pattern " << c.pattern << " text " << c.text << " fold " << fold_case;
  }
}

TEST(Glob, MatchesWholeText) {
  // Matching is anchored at both ends, so "web-*" rejects "web". In brackets, a "]" right after
  // "[" or "[!" is literal, as is a "-" at either end.
  const MatchCase cases[] = {
      {"web-*", "web-", true},
      {"web-*", "web-01", true},
      {"web-*", "web", false},
      {"a**b", "ab", true},
      {"a**b", "axxb", true},
      {"a**b", "axxbc", false},
      {"*", "", true},
      {"*", "anything at all", true},
      {"", "", true},
      {"", "a", false},
      {"?", "a", true},
      {"?", "\xC3\xA9", true},  // one two-byte character
      {"?", "", false},
      {"?", "ab", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "ax", false},
      {"[]]", "]", true},
      {"[]]", "a", false},
      {"[!]]", "a", true},
      {"[!]]", "]", false},
      {"[a-]", "a", true},
      {"[a-]", "-", true},
      {"[a-]", "b", false},
      {"[-a]", "-", true},
      {"[--x]", "a", true},  // the range from "-" to "x"
      {"[--x]", "y", false},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"\\*", "", false},
      {"a]!", "a]!", true},
      {"[\\]]", "]", true},
      {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},  // à-ÿ holds é
      {"*a*b", "xaxxab", true},
      {"*a*b", "xaxxa", false},
      {"a*b*c", "abbbbbc", true},
      {"a*?", "a", false},
      {"a*?", "ab", true},
      {"*.example.com", "www.example.com", true},
      {"*.example.com", "example.com", false},
  };
  expect_matches(cases, false);
}

TEST(Glob, CaseFoldingTouchesOnlyAsciiLetters) {
  // With folding, "[A-Z]" takes lowercase letters too, and "[!A-Z]" then refuses them; non-ASCII
  // letters keep their case.
  const MatchCase folded[] = {
      {"WEB-*", "web-01", true}, {"[A-Z]x", "bx", true},          {"[!A-Z]x", "bx", false},
      {"[a-z]", "Q", true},      {"\xC3\xA9", "\xC3\x89", false},  // é does not fold onto É
      {"[^]", "~", false},  // "^" is not a letter: no folded twin
  };
  expect_matches(folded, true);
  const MatchCase plain[] = {
      {"WEB-*", "web-01", false},
      {"[A-Z]x", "bx", false},
  };
  expect_matches(plain, false);
}

TEST(Glob, CompileErrors) {
  struct Case {
    std::string_view pattern;
    std::string_view message;
  };
  // A "]" just after "[" is a member rather than the close, so "[]" is unterminated; a range whose
  // end comes before its start is refused with the range shown.
  const Case cases[] = {
      {"[abc", "unterminated ["},      {"[!", "unterminated ["},
      {"[", "unterminated ["},         {"[]", "unterminated ["},
      {"[a-", "unterminated ["},       {"ab\\", "trailing backslash"},
      {"[a\\", "trailing backslash"},  {"[a-\\", "trailing backslash"},
      {"[z-a]", "reversed range z-a"}, {"[\xC3\xA9-a]", "reversed range \xC3\xA9-a"},
  };
  for (const auto& c : cases) {
    auto pattern = compile(c.pattern);
    ASSERT_FALSE(pattern) << c.pattern;
    EXPECT_EQ(pattern.error().full_text(), c.message) << c.pattern;
  }
}

TEST(Glob, CompiledFormKeepsTextAndMergesStars) {
  // The three stars merge into one token, giving four: a, star, class, "?". The class keeps x-z as
  // a range and the escaped "]" as a one-character range.
  auto pattern = compile("a***[!x-z\\]]?");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->text, "a***[!x-z\\]]?");
  ASSERT_EQ(pattern->tokens.size(), 4u);
  EXPECT_EQ(pattern->tokens[1].kind, Token::Kind::Star);
  const Token& cls = pattern->tokens[2];
  EXPECT_TRUE(cls.negated);
  EXPECT_EQ(cls.ranges, (std::vector<CharRange>{{'x', 'z'}, {']', ']'}}));
}

TEST(Glob, CompileAllStopsAtTheFirstBadPattern) {
  const std::vector<std::string> good = {"web-*", "db-?"};
  auto all = compile_all(good);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[1].text, "db-?");

  // Compiling stops at "[x", so the trailing backslash of "y\\" is never reported; the message
  // quotes the failing glob.
  const std::vector<std::string> bad = {"web-*", "[x", "y\\"};
  auto failed = compile_all(bad);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().full_text(), R"(glob "[x": unterminated [)");
}

// A pattern of many stars over a long text that never matches stays linear in the text times
// the pattern; a backtracking matcher that revisits every star would not finish.
TEST(Glob, ManyStarsOverLongTextDoNotBlowUp) {
  auto pattern = compile("*a*a*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(pattern);
  EXPECT_FALSE(matches(*pattern, std::string(20000, 'a')));
  EXPECT_TRUE(matches(*pattern, std::string(20000, 'a') + "b"));
}

}  // namespace
}  // namespace ov::glob
