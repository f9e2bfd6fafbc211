#include "ov/core/env_file.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ov::env_file {
namespace {

TEST(UnquotedEnvValue, OnlyWhatSystemdAndAShellBothReadBackIsAccepted) {
  const struct {
    std::string value;
    std::size_t position;  // of the first fault; 0: read back exactly
    char32_t character;
  } cases[] = {
      {"", 0, 0},
      {"ovt_3f9A-b.c_d", 0, 0},
      {"https://l.example:8444/agent", 0, 0},
      // Neither reader expands these inside an assignment, nor opens a comment within a word.
      {"a#b*c?d[e]{f,g}%h=i!j", 0, 0},
      {"a:b~c", 0, 0},
      {"é€😀", 0, 0},
      // A backslash escapes, and at the end of the line joins the next.
      {"tok\\", 4, U'\\'},
      {"a\\nb", 2, U'\\'},
      {"\"tok\"", 1, U'"'},
      {"tok\"", 4, U'"'},
      {"it's", 3, U'\''},
      {"a$HOME", 2, U'$'},
      {"$(id)", 1, U'$'},
      {"a`id`", 2, U'`'},
      {"a;id", 2, U';'},
      {"a&b", 2, U'&'},
      {"a|b", 2, U'|'},
      {"a<b", 2, U'<'},
      {"a>b", 2, U'>'},
      {"a(b", 2, U'('},
      {"a)b", 2, U')'},
      {" tok", 1, U' '},
      {"tok ", 4, U' '},
      {"a b", 2, U' '},
      {"a #b", 2, U' '},
      {"~/x", 1, U'~'},
      {"a:~b", 3, U'~'},
      {"a\tb", 2, U'\t'},
      {"a\nB=1", 2, U'\n'},
      {"a\rb", 2, U'\r'},
      {std::string("a\0b", 3), 2, U'\0'},
      {"a\u0085", 2, U'\u0085'},
      {"\uFEFFa", 1, U'\uFEFF'},
      {"a\uFDD0", 2, U'\uFDD0'},
      {"a\U0001FFFF", 2, U'\U0001FFFF'},
      {"é\xff", 2, U'\uFFFD'},
  };
  for (const auto& c : cases) {
    const auto fault = unquoted_value_fault(c.value);
    if (c.position == 0) {
      EXPECT_FALSE(fault) << c.value << ": " << describe(*fault);
      continue;
    }
    ASSERT_TRUE(fault) << c.value;
    EXPECT_EQ(fault->position, c.position) << c.value;
    EXPECT_EQ(fault->character, c.character) << c.value;
  }
}

TEST(UnquotedEnvValue, TheFaultSaysWhatWhereAndWhy) {
  EXPECT_EQ(describe(*unquoted_value_fault("tok\\")),
            "a backslash (U+005C) at character 4: systemd and a shell take it as an escape, and "
            "one at the end joins the next line, so it cannot stand unquoted in an environment "
            "file");
  EXPECT_EQ(describe(*unquoted_value_fault("é$(id)")),
            "a dollar sign (U+0024) at character 2: a shell expands it, so it cannot stand "
            "unquoted in an environment file");
}

}  // namespace
}  // namespace ov::env_file
