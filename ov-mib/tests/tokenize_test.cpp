#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ov/mib/reader.hpp"

namespace ov::mib {
namespace {

// The tokens as "W:text", "Q:text" or "S:text", joined by blanks.
std::string shown(std::string_view text) {
  std::string out;
  for (const MibToken& t : tokenize(text)) {
    if (!out.empty()) out += ' ';
    out += t.type == MibToken::Type::word ? "W:" : t.type == MibToken::Type::quoted ? "Q:" : "S:";
    out += t.text;
  }
  return out;
}

TEST(MibTokenize, Table) {
  const struct {
    std::string_view text;
    std::string_view tokens;
  } cases[] = {
      {"", ""},
      {"ifIndex OBJECT-TYPE ::= { ifEntry 1 }",
       "W:ifIndex W:OBJECT-TYPE S:::= S:{ W:ifEntry W:1 S:}"},
      {"( ) , ; [ ] { | }", "S:( S:) S:, S:; S:[ S:] S:{ S:| S:}"},
      {"(0..255) 1.3.6", "S:( W:0 S:.. W:255 S:) W:1 W:3 W:6"},
      {"a = b < c > : d", "W:a W:b W:c W:d"},
      // Comments end at the line's end or at the next "--".
      {"a -- say ::= { x }\nb", "W:a W:b"},
      {"-- old -- ifFoo OBJECT", "W:ifFoo W:OBJECT"},
      {"----x", "W:x"},
      {"a -- no end", "W:a"},
      {"foo--c\nbar", "W:foo W:bar"},
      // Words go on over "-" but not into a comment; a final "-" stays.
      {"if-MIB foo-bar- x", "W:if-MIB W:foo-bar- W:x"},
      {"foo-", "W:foo-"},
      {"_x9 9x", "W:_x9 W:9x"},
      // A lone "-" is skipped, but a sign before a digit stays with the number.
      {"a - b", "W:a W:b"},
      {"(-2147483648..2147483647)", "S:( W:-2147483648 S:.. W:2147483647 S:)"},
      // Strings have no escapes; two quotes end one string and start the next.
      {R"("a ::= b" x)", "Q:a ::= b W:x"},
      {R"("a""b")", "Q:a Q:b"},
      {R"("")", "Q:"},
      {R"("open)", "Q:open"},
      // Bit and hex strings become one Word "''"; the letter after them goes too.
      {"DEFVAL { 'FF'H }", "W:DEFVAL S:{ W:'' S:}"},
      {"'0101'B}", "W:'' S:}"},
      {"'abc ::= x", "W:''"},
      {"'ab'", "W:''"},
      // Unicode letters, digits and white space; invalid bytes are skipped.
      {"\xC3\xBCnic\xC3\xB6"
       "de\xC2\xA0x\xE2\x80\xA8y\xE3\x80\x80z",
       "W:\xC3\xBCnic\xC3\xB6"
       "de W:x W:y W:z"},
      {"\xCE\xB1\xD9\xA3", "W:\xCE\xB1\xD9\xA3"},
      {"a\xFF"
       "b\xE2\x82",
       "W:a W:b"},
      {"x'\xC3\xA9y", "W:x W:''"},
      {"x''\xC3\xA9y", "W:x W:'' W:y"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.text), c.tokens) << c.text;
}

TEST(MibTokenize, AssignIsTheOnlyAssignment) {
  const auto tokens = tokenize("::= .. : = ::");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_TRUE(tokens[0].is_assign());
  EXPECT_FALSE(tokens[1].is_assign());
}

}  // namespace
}  // namespace ov::mib
