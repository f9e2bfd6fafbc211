// The module scan's tokenizer: token kinds, texts, offsets, depths and lines, and its errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ov/spec/js_module.hpp"

namespace {

using ov::js_module::JsToken;
using ov::js_module::JsTokenKind;
using ov::js_module::tokenize;

// Tokens written compactly: I:name S:value P:text O (other), each with @line when not 1.
std::string show(const std::vector<JsToken>& tokens) {
  // Only Other tokens print without their text, so numbers, regular expressions and template
  // pieces all print as O.
  std::string out;
  for (const JsToken& t : tokens) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case JsTokenKind::Ident: out += "I:" + t.text; break;
      case JsTokenKind::Str: out += "S:" + t.text; break;
      case JsTokenKind::Punct: out += "P:" + t.text; break;
      case JsTokenKind::Other: out += "O"; break;
    }
    // The line is appended only when it is not 1, which keeps single-line expectations short.
    if (t.line != 1) out += "@" + std::to_string(t.line);
  }
  return out;
}

// Whether "/" is division or the start of a regular expression depends on the token before it.
// After an identifier, ")", "]", "}", a string or a number it is division. After "=", "(",
// "return", "default", "..." or "?." it starts a regular expression, shown as O. In "a?.5:1", "?."
// followed by a digit splits into "?" and the number .5. String tokens hold the decoded value,
// with escapes applied and line continuations removed. Templates give an O for each literal piece,
// with the tokens of each substitution in between. Non-ASCII letters form identifiers, "→" is
// punctuation, U+2028 and U+00A0 separate tokens, and "\r\n" counts as one line.
TEST(JsModuleTokenizer, TokensOfEachRule) {
  struct Case {
    const char* text;
    const char* tokens;
  };
  const Case cases[] = {
      {"", ""},
      {"  \t\r\n// only a comment\n/* and\nanother */", ""},
      {"a / b / c", "I:a P:/ I:b P:/ I:c"},
      {"x = /[/]a/gi", "I:x P:= O"},
      {"return /ab+c/gi", "I:return O"},
      {"(/x/)", "P:( O P:)"},
      {"(x) / 2", "P:( I:x P:) P:/ O"},
      {"x[0] / 2", "I:x P:[ O P:] P:/ O"},
      {"{} / 2", "P:{ P:} P:/ O"},
      {"'s' / 2", "S:s P:/ O"},
      {"1 / 2", "O P:/ O"},
      {"default /re/", "I:default O"},
      {"a ... /re/", "I:a P:... O"},
      {"a?./re/", "I:a P:?. O"},
      {"x // tail", "I:x"},
      {"a?.b", "I:a P:?. I:b"},
      {"a?.5:1", "I:a P:? O P:: O"},
      {"a..b", "I:a P:. P:. I:b"},
      {"1e+5", "O P:+ O"},
      {"café π2", "I:café I:π2"},
      {"a → b", "I:a P:→ I:b"},
      {"x\u2028y\u00a0z", "I:x I:y I:z"},
      {"'a\\\nb' c", "S:ab I:c@2"},
      {"'\\n\\r\\t\\x\\'\\\\'", "S:\n\r\tx'\\"},
      {"`a${ {b: 1} }c` d", "O P:{ I:b P:: O P:} O I:d"},
      {"`a\nb` c", "O I:c@2"},
      {"`a\\\nb` c", "O I:c"},
      {"`${ `${ x }` }`", "O O I:x O O"},
      {"} x", "P:} I:x"},
      {"/* a\nb */ x\r\ny\rz", "I:x@2 I:y@3 I:z@3"},
  };
  for (const Case& c : cases) {
    auto tokens = tokenize(c.text, std::nullopt);
    ASSERT_TRUE(tokens) << c.text << ": " << tokens.error().message;
    EXPECT_EQ(show(*tokens), c.tokens) << c.text;
  }
}

// Tracing "{ `a${ {} }b` }": the outer "{" has depth 0, the template head at bytes 2 to 6 has
// depth 1, and the inner "{" also has depth 1. The inner "}" has depth 2 and the final "}" has
// depth 1. An opening brace therefore records the depth outside it and a closing brace the depth
// inside it, and the "${" of a template does not raise the depth.
TEST(JsModuleTokenizer, OffsetsAndBraceDepths) {
  auto tokens = tokenize("{ `a${ {} }b` }", std::nullopt);
  ASSERT_TRUE(tokens);
  struct Expected {
    std::size_t start, end;
    std::uint32_t depth;
  };
  const std::vector<Expected> expected = {{0, 1, 0}, {2, 6, 1}, {7, 8, 1}, {8, 9, 2}, {10, 13, 1}, {14, 15, 1}};
  ASSERT_EQ(tokens->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*tokens)[i].start, expected[i].start) << i;
    EXPECT_EQ((*tokens)[i].end, expected[i].end) << i;
    EXPECT_EQ((*tokens)[i].depth, expected[i].depth) << i;
  }
  auto arrow = tokenize("→", std::nullopt);
  ASSERT_TRUE(arrow);
  // "→" is three bytes in UTF-8, so an end of 3 shows that offsets count bytes, not characters.
  EXPECT_EQ((*arrow)[0].end, 3u);
}

TEST(JsModuleTokenizer, UnterminatedConstructsFailWithTheirLines) {
  struct Case {
    const char* text;
    const char* message;
    std::uint32_t line;
  };
  const Case cases[] = {
      {"\n'abc", "unterminated string", 2},
      {"'a\\\nb\nc'", "unterminated string", 2},
      {"'a\\\r\n'", "unterminated string", 1},
      {"x\n/* open\n", "unterminated block comment", 3},
      {"/* open", "unterminated block comment", 1},
      {"x = /ab\n/", "unterminated regular expression", 1},
      {"\n\nx = /ab", "unterminated regular expression", 3},
      {"\n\n`open\n\n\n", "unterminated template literal", 3},
      {"`a${\n\n} open", "unterminated template literal", 3},
  };
  const ov::js_module::ScanOrigin origin = std::pair<std::string, std::string>{"file", "x.js"};
  for (const Case& c : cases) {
    auto tokens = tokenize(c.text, origin);
    ASSERT_FALSE(tokens) << c.text;
    EXPECT_EQ(tokens.error().kind, ov::js_module::ModuleError::Kind::Syntax);
    EXPECT_EQ(tokens.error().message, c.message) << c.text;
    EXPECT_EQ(tokens.error().line, c.line) << c.text;
    // The origin given to tokenize is carried unchanged into each error.
    EXPECT_EQ(tokens.error().origin, origin);
  }
}

}  // namespace
