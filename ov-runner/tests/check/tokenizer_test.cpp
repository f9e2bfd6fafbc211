// The test-script check's tokenizer: kinds, texts and lines, and its three errors.
#include <gtest/gtest.h>

#include <string>

#include "ov/runner/check.hpp"

namespace {

using namespace ov::runner_check;

// Renders each token as a kind prefix and its text. Other tokens show no text, and "@line" is
// added only for lines other than 1.
std::string show(const std::vector<ScriptToken>& tokens) {
  std::string out;
  for (const ScriptToken& t : tokens) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case ScriptTokenKind::Ident: out += "I:" + t.text; break;
      case ScriptTokenKind::Str: out += "S:" + t.text; break;
      case ScriptTokenKind::Punct: out += "P:" + t.text; break;
      case ScriptTokenKind::Other: out += "O"; break;
    }
    if (t.line != 1) out += "@" + std::to_string(t.line);
  }
  return out;
}

TEST(ScriptTokenizer, TokensOfEachRule) {
  struct Case {
    const char* script;
    const char* tokens;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n// c\n/* a\n b */", ""},
      {"/* open", ""},
      {"a / b", "I:a P:/ I:b"},
      {"(x) / 2", "P:( I:x P:) P:/ O"},
      {"x[0] / 2", "I:x P:[ O P:] P:/ O"},
      {"1 / 2", "O P:/ O"},
      {"'s' / 2", "S:s P:/ O"},
      {"return /ab+c/gi", "I:return O"},
      {"x = /a/", "I:x P:= O"},
      {"(/a/)", "P:( O P:)"},
      {"/a/", "O"},
      {"/[/]x/ y", "O I:y"},
      {"default /a/", "I:default P:/ I:a P:/"},
      {"x = /open", "I:x P:= O"},
      {"`a${ {b: 1} }c`", "O P:{ I:b P:: O P:} O"},
      {"`a\nb\nc` d", "O I:d@3"},
      {"`a\\\nb` d", "O I:d"},
      {"'a\\\nb' c", "S:ab I:c@2"},
      {"'\\n\\t\\r\\u0041\\'\\\\'", "S:\n\tru0041'\\"},
      {"'abc", "S:abc"},
      {"'ab\\", "S:ab\\"},
      {"x?.y", "I:x P:?. I:y"},
      {"x?.5:1", "I:x P:? O P:: O"},
      {"a...b", "I:a P:. P:. P:. I:b"},
      {"1e5 0x1F 1.2.3 5px .5", "O O O O O"},
      {"1e+5", "O P:+ O"},
      {"café π2 ½", "I:café I:π2 P:½"},
      {"a\u2028b\rc", "I:a I:b I:c"},
      {"} }", "P:} P:}"},
  };
  for (const Case& c : cases) {
    auto tokens = tokenize(c.script);
    ASSERT_TRUE(tokens) << c.script << ": " << tokens.error().message;
    EXPECT_EQ(show(*tokens), c.tokens) << c.script;
  }
}

TEST(ScriptTokenizer, Errors) {
  struct Case {
    const char* script;
    const char* message;
    std::uint32_t line;
  };
  const Case cases[] = {
      {"x\n'ab\n'", "unterminated string", 2},
      {"'a\\\nb\nc'", "unterminated string", 2},
      {"\n`open\n\n", "unterminated template literal", 2},
      {"`a${\n\n}open", "unterminated template literal", 3},
      {"\nx = /ab\n/", "unterminated regular expression", 2},
  };
  for (const Case& c : cases) {
    auto tokens = tokenize(c.script);
    ASSERT_FALSE(tokens) << c.script;
    EXPECT_EQ(tokens.error().message, c.message) << c.script;
    EXPECT_EQ(tokens.error().line, c.line) << c.script;
  }
}

}  // namespace
