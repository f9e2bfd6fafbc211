#include "ov/alloy_syntax/lexer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ov::alloy_syntax {
namespace {

// Tokens as "kind:text" joined by blanks, with "|" before a token that follows a line break.
std::string tokens(std::string_view text) {
  auto lexed = lex(text);
  if (!lexed) return "error " + lexed.error().display();
  std::string out;
  for (std::size_t i = 0; i < lexed->tokens.size(); ++i) {
    const AlloyToken& t = lexed->tokens[i];
    if (i > 0) out += ' ';
    if (i > 0 && t.newline_before) out += '|';
    switch (t.kind) {
      case TokenKind::ident: out += "id:"; break;
      case TokenKind::string: out += "str:"; break;
      case TokenKind::number: out += "num:"; break;
      case TokenKind::punct: out += "p:"; break;
      case TokenKind::eof: out += "eof"; break;
    }
    out += t.text;
  }
  return out;
}

TEST(AlloyLexer, Tokens) {
  const struct {
    std::string_view text;
    std::string_view tokens;
  } cases[] = {
      {"", "eof"},
      {"// a\n/* b */", "eof"},
      {"a /* x\n */ b", "id:a |id:b |eof"},
      {"a /* x */ b", "id:a id:b |eof"},
      {"1.5e3 2E-7 .5 1. 10s a.0", "num:1.5e3 num:2E-7 num:.5 num:1. num:10 id:s id:a num:.0 |eof"},
      {R"("a\tb" "\x41\101" "\u00e9\U0001F600" "\"\\\a\b\f\n\r\v")",
       "str:a\tb str:AA str:é😀 str:\"\\\a\b\f\n\r\v |eof"},
      {"`a\r\nb` x", "str:a\nb id:x |eof"},
      {"<= == != >= && || < > ! + - * / % ^ : = , . ( ) [ ] { }",
       "p:<= p:== p:!= p:>= p:&& p:|| p:< p:> p:! p:+ p:- p:* p:/ p:% p:^ p:: p:= p:, p:. p:( "
       "p:) p:[ p:] p:{ p:} |eof"},
      {"é_x1 ñ²", "id:é_x1 id:ñ² |eof"},
      {"a\rb\fc", "id:a id:b id:c |eof"},
      {"true null", "id:true id:null |eof"},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens(c.text), c.tokens) << c.text;

  auto lexed = lex("x = 1 // note\n");
  ASSERT_TRUE(lexed);
  EXPECT_EQ(lexed->tokens.front().start, 0u);
  ASSERT_EQ(lexed->comments.size(), 1u);
  EXPECT_EQ(lexed->comments[0].offset, 6u);
  EXPECT_EQ(lexed->tokens.back().start, 14u);
}

TEST(AlloyLexer, CommentTexts) {
  const struct {
    std::string_view text;
    std::string_view comment;
  } cases[] = {
      {"//", ""},
      {"//   x  ", "  x"},
      {"// x\r\n", "x"},
      {"//x\xe2\x80\x83", "x"},  // an em space is white space too
  };
  for (const auto& c : cases) {
    auto lexed = lex(c.text);
    ASSERT_TRUE(lexed) << c.text;
    ASSERT_EQ(lexed->comments.size(), 1u) << c.text;
    EXPECT_EQ(lexed->comments[0].text, c.comment) << c.text;
  }
}

TEST(AlloyLexer, ErrorsAndTheirPlaces) {
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"/*/", "1:1: comment not terminated"},
      {"x /* a", "1:3: comment not terminated"},
      {"1e", "1:1: exponent has no digits"},
      {"a = 1e+", "1:5: exponent has no digits"},
      {"\"\\x80\"", "1:2: byte escapes above 0x7f are not supported"},
      {"\"\\200\"", "1:2: byte escapes above 0x7f are not supported"},
      {"\"\\uD800\"", "1:2: escape sequence is invalid Unicode code point"},
      {"\"\\U00110000\"", "1:2: escape sequence is invalid Unicode code point"},
      {"\"\\x4\"", "1:2: illegal character in escape sequence"},
      {"\"\\12x\"", "1:2: illegal character in escape sequence"},
      {"\"\\u12", "1:2: illegal character in escape sequence"},
      {"\"\\'\"", "1:2: unknown escape sequence"},
      {"\"\\8\"", "1:2: unknown escape sequence"},
      {"\"\\\n\"", "1:2: unknown escape sequence"},
      {"x\n  \"abc\nd\"", "2:3: string literal not terminated"},
      {"\"abc\\", "1:1: string literal not terminated"},
      {"`abc", "1:1: raw string literal not terminated"},
      {"a & b", "1:3: illegal character '&'"},
      {"a | b", "1:3: illegal character '|'"},
      {"#", "1:1: illegal character '#'"},
      {"\v", "1:1: illegal character '\\u{b}'"},
      {"\xef\xbb\xbfx", "1:1: illegal character '\\u{feff}'"},
      {"'", "1:1: illegal character '\\''"},
      {"\xc2\xa0", "1:1: illegal character '\\u{a0}'"},
      {"é = \"x", "1:5: string literal not terminated"},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens(c.text), "error " + std::string(c.error)) << c.text;
}

TEST(AlloyIdentifier, Classes) {
  EXPECT_TRUE(is_identifier("_a9"));
  EXPECT_TRUE(is_identifier("é"));
  EXPECT_TRUE(is_identifier("x²"));
  EXPECT_FALSE(is_identifier(""));
  EXPECT_FALSE(is_identifier("9x"));
  EXPECT_FALSE(is_identifier("a-b"));
  EXPECT_FALSE(is_identifier("²"));
  EXPECT_FALSE(is_identifier("a b"));
}

}  // namespace
}  // namespace ov::alloy_syntax
