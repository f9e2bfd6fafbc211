/*
 * Checks the TOML lexer's token stream, key decoding with key_text, and the depth limit
 * check_nesting puts on headers, dotted keys and brackets. The tokens helper pulls tokens until
 * the end or the first error. It appends the error after the tokens already read, so they stay
 * visible.
 */
#include "ov/spec/toml_lexer.hpp"

#include <gtest/gtest.h>

namespace ov::toml {
namespace {

// The tokens of a text as "kind:text" (k for a key, v for a value string), newlines as "NL".
std::string tokens(std::string_view text) {
  Lexer lexer(text);
  std::string out;
  for (;;) {
    auto token = lexer.next();
    if (!token) return out + "ERROR " + token.error().message;
    if (token->kind == TokenKind::end) return out;
    std::string_view name;
    switch (token->kind) {
      case TokenKind::bare_key: name = "key"; break;
      // A string in key position carries the key flag, so it prints as kstr, and a value string
      // prints as vstr.
      case TokenKind::string: name = token->key ? "kstr" : "vstr"; break;
      case TokenKind::atom: name = "atom"; break;
      case TokenKind::comment: name = "comment"; break;
      case TokenKind::newline: out += "NL "; continue;
      case TokenKind::table_open: name = "["; break;
      case TokenKind::table_close: name = "]"; break;
      case TokenKind::array_table_open: name = "[["; break;
      case TokenKind::array_table_close: name = "]]"; break;
      case TokenKind::array_open: name = "a["; break;
      case TokenKind::array_close: name = "a]"; break;
      case TokenKind::inline_open: name = "{"; break;
      case TokenKind::inline_close: name = "}"; break;
      // Dots, equals signs and commas print as bare text, without a line number.
      default: out += std::string(token->text) + " "; continue;
    }
    out += std::string(name) + ":" + std::string(token->text) + "@" +
           std::to_string(token->line) + " ";
  }
}

TEST(TomlLexer, TokensKnowKeysFromValues) {
  // Brackets are told apart by position: a header's print as [ and [[, a value's as a[. A CRLF
  // ends a line like LF.
  EXPECT_EQ(tokens("# top\n[a.\"b c\"]\nx.y = 1.5 # n\r\n[[t]]\nv = [1, 'q', {k = \"\"}]\n"),
            "comment:# top@1 NL [:[@2 key:a@2 . kstr:\"b c\"@2 ]:]@2 NL key:x@3 . key:y@3 = "
            "atom:1.5@3 comment:# n@3 NL [[:[[@4 key:t@4 ]]:]]@4 NL key:v@5 = a[:[@5 atom:1@5 , "
            "vstr:'q'@5 , {:{@5 key:k@5 = vstr:\"\"@5 }:}@5 a]:]@5 NL ");
  // Multi-line strings run over lines and may end in up to two more quotes.
  EXPECT_EQ(tokens("s = \"\"\"a\n\"b\"\"\"\"\"\nt = '''x'''"),
            "key:s@1 = vstr:\"\"\"a\n\"b\"\"\"\"\"@1 NL key:t@3 = vstr:'''x'''@3 ");
  // A date-time with a space is two atoms; a header after an array value is an array.
  EXPECT_EQ(tokens("d = 1979-05-27 07:32:00\na = [\n[1]]"),
            "key:d@1 = atom:1979-05-27@1 atom:07:32:00@1 NL key:a@2 = a[:[@2 NL a[:[@3 atom:1@3 "
            "a]:]@3 a]:]@3 ");
  // A leading byte order mark is skipped; non-ASCII bytes are taken in strings and comments but
  // refused anywhere else.
  EXPECT_EQ(tokens("\xEF\xBB\xBF" "a = \"\xC3\xA9\" # \xC3\xA9\n\xC3\xA9"),
            "key:a@1 = vstr:\"\xC3\xA9\"@1 comment:# \xC3\xA9@1 NL ERROR unexpected character "
            "'\xC3\xA9'; outside strings and comments TOML takes ASCII only");
}

TEST(TomlLexer, KeyTexts) {
  struct Case {
    std::string_view text;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {R"("a\tb\u00e9\"")", "a\tb\xC3\xA9\""},
      {R"('a\tb')", R"(a\tb)"},
      {R"("\U0001F600")", "\xF0\x9F\x98\x80"},
      {R"("\x")", std::nullopt},
      {R"("\uD800")", std::nullopt},
      {R"("\u00")", std::nullopt},
  };
  for (const auto& c : cases) {
    Lexer lexer(c.text);
    auto token = lexer.next();
    ASSERT_TRUE(token);
    EXPECT_EQ(key_text(*token), c.key) << c.text;
  }
}

TEST(TomlLexer, NestingIsCountedOverHeadersKeysAndBrackets) {
  struct Case {
    std::string text;
    std::size_t max;
    std::optional<std::uint32_t> line;  // of the refusal
  };
  const Case cases[] = {
      {"[a.b]\nc.d = 1", 4, std::nullopt},
      {"[a.b]\nc.d.e = 1", 4, 2},
      {"[[a.b]]\nc.d = 1", 4, 2},
      {"[[a.b]]\nc = 1", 4, std::nullopt},
      {"a = [[[1]]]", 4, std::nullopt},
      {"a = [[[[1]]]]", 4, 1},
      {"a = {b = {c = 1}}", 3, std::nullopt},
      {"a = {b = {c.d = 1}}", 3, 1},
      {"[a]\nb = 1\n[c.d.e.f]", 3, 3},
  };
  for (const auto& c : cases) {
    auto refused = check_nesting(c.text, c.max);
    EXPECT_EQ(refused ? std::optional(refused->line) : std::nullopt, c.line) << c.text;
    if (refused) {
      EXPECT_TRUE(refused->too_deep);
    }
  }
}

}  // namespace
}  // namespace ov::toml
