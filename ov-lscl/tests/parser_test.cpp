/*
 * Tests parse_config, which turns a pipeline text into a tree of sections, branches and plugins or
 * returns one error with line, column and offset. Syntax errors list what could stand at the
 * furthest point the parser reached. Checks run after parsing reject duplicate ids, conflicting
 * codecs, duplicate hash keys, bad number forms, mixed xor or nand operators and non-selector
 * match operands, each at a position. The second argument turns on backslash escapes in strings.
 */
#include "ov/lscl/parser.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ov::lscl {
namespace {

// Gives "(parsed)" on success so the helper can be streamed into a failure message either way.
std::string error_text(std::string_view text, bool escapes = false) {
  auto parsed = parse_config(text, escapes);
  // text() is the message followed by " at line L, column C", as the expected strings below show.
  return parsed ? std::string("(parsed)") : parsed.error().text();
}

TEST(LsclParser, SyntaxErrorsListWhatCouldStandAtTheFurthestOffset) {
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"foo { }",
       R"(Expected one of "#", "filter", "input", "output", [ \t\r\n], end of input at line 1, column 1)"},
      {"input { stdin { }",
       R"(Expected one of "#", "'", "if", "}", '"', [ \t\r\n], [A-Za-z0-9_-] at line 1, column 18)"},
      // A comment that ends in a lone carriage return.
      {"# x\r", R"(Expected one of [\n] at line 1, column 4)"},
      // No comma after the last array element, no commas between hash entries.
      {R"(input { generator { lines => ["a", "b",] } })", "(error)"},
      {R"(filter { mutate { add_field => { "a" => "1", "b" => "2" } } })", "(error)"},
      // Attributes need whitespace between them.
      {R"(input { x { a => "x"b => "y" } })", "(error)"},
      {"input { x { a => \"unterminated } }",
       R"(Expected one of '"' at line 1, column 35)"},
      {"filter { if [a] =~ /x { } }", "(error)"},
      // A number followed by letters.
      {"input { x { a => 5s } }", "(error)"},
      // Columns count characters, not bytes.
      {"# é€\ninput { stdin { } } é", "(error)"},
  };
  // Rows marked "(error)" only need to fail; the others must give the exact text.
  for (const auto& c : cases) {
    auto parsed = parse_config(c.text, false);
    ASSERT_FALSE(parsed) << c.text;
    if (c.error != "(error)") EXPECT_EQ(parsed.error().text(), c.error) << c.text;
  }
  auto multi = parse_config("# é€\ninput { stdin { } } é", false);
  EXPECT_EQ(multi.error().line, 2u);
  EXPECT_EQ(multi.error().column, 21u);
  auto regexp = parse_config("filter { if [a] =~ /x { } }", false);
  // message holds the text without the position. An unterminated regexp ends with only the closing
  // slash expected.
  EXPECT_EQ(regexp.error().message, "Expected one of '/'");
}

TEST(LsclParser, AcceptedTexts) {
  // The empty text and a text of only a comment both parse, so a config may have no sections.
  const std::string_view texts[] = {
      "",
      "  \n# only a comment",
      "input { stdin { } } # last line without a line break",
      "input {\r\n  stdin { codec => json }\r\n}\r\n",
      R"(input { x { a => "x" # note
b => 'y' } })",
      R"(filter { if ([a] in [b] or "x" not in [c]) xor [d] { } })",
      R"(filter { if [a] =~ "x" and [b] !~ /y\/z/ and ![c] and !([d] > 1) { } })",
      R"(filter { if lower([a], "b") == 'x' nand (1 <= -2.5) { } })",
      R"(filter { if [a][b] { } elseif [c] { } })",
      R"(output { if[a]{ if { } else { } } })",
      R"(filter { mutate { add_field => { "a" => 1 bb => [1, 2.5] 3 => { } } } })",
      R"(input { x { 'quoted attr' => json { } } })",
  };
  // error_text parses a second time only to give the reason when a text is refused.
  for (std::string_view text : texts) EXPECT_TRUE(parse_config(text, false)) << text << "\n" << error_text(text);
}

TEST(LsclParser, TreeKeepsSectionsPluginsAndConditionTexts) {
  const std::string text =
      R"(filter { if [type] == "x" { drop { } } else if [type] not in ["a", "b"] { } else { } }
output { if [a] and
  [b] { stdout { codec => json { charset => "UTF-8" } id => 'o' } } })";
  auto parsed = parse_config(text, false);
  ASSERT_TRUE(parsed) << parsed.error().text();
  ASSERT_EQ(parsed->sections.size(), 2u);
  // The first statement of the filter section is the whole if / else if / else chain as one
  // LsclBranch.
  const auto& branch = std::get<LsclBranch>(parsed->sections[0].statements.at(0).node);
  ASSERT_EQ(branch.clauses.size(), 2u);
  EXPECT_EQ(branch.clauses[0].condition, R"([type] == "x")");
  // condition_offset is where the condition's text starts in the input, not where the "if" keyword
  // starts.
  EXPECT_EQ(branch.clauses[0].condition_offset, text.find("[type]"));
  EXPECT_EQ(branch.clauses[1].condition, R"([type] not in ["a", "b"])");
  // The else body is present even though it is empty. The output branch below has no else, so its
  // else body is absent.
  ASSERT_TRUE(branch.else_body.has_value());
  EXPECT_TRUE(branch.else_body->empty());
  EXPECT_EQ(std::get<LsclPlugin>(branch.clauses[0].body.at(0).node).name, "drop");

  const auto& out = std::get<LsclBranch>(parsed->sections[1].statements.at(0).node);
  // Condition text is kept as written, line break and indentation included.
  EXPECT_EQ(out.clauses[0].condition, "[a] and\n  [b]");
  EXPECT_FALSE(out.else_body.has_value());
  const auto& stdout_plugin = std::get<LsclPlugin>(out.clauses[0].body.at(0).node);
  EXPECT_EQ(stdout_plugin.offset, text.find("stdout"));
  ASSERT_EQ(stdout_plugin.attributes.size(), 2u);
  const LsclValue& codec = stdout_plugin.attributes[0].value;
  ASSERT_EQ(codec.kind, LsclValue::Kind::plugin);
  EXPECT_EQ(codec.plugin->name, "json");
  EXPECT_EQ(stdout_plugin.attributes[1].value.kind, LsclValue::Kind::string);
  // The quote character a string was written with is kept beside its text.
  EXPECT_EQ(stdout_plugin.attributes[1].value.quote, '\'');

  // A quoted plugin name is kept with its quotes, and then refused by the checks.
  auto quoted = parse_config(R"(filter { a { c => "q\"" { 'x y' => -1.50 } } })", false);
  ASSERT_FALSE(quoted);
  // Column 19 is the position of the quoted codec value, which the checks refuse as a plugin name.
  EXPECT_EQ(quoted.error().text(), R"(Couldn't find any plugin named "q\"" at line 1, column 19)");
  auto named = parse_config(R"(filter { a { 'x y' => -1.50 } })", false);
  ASSERT_TRUE(named) << named.error().text();
  const auto& a = std::get<LsclPlugin>(named->sections[0].statements[0].node);
  // A quoted attribute name is stored without its quotes, while a number keeps its written text,
  // trailing zero included.
  EXPECT_EQ(a.attributes[0].name, "x y");
  EXPECT_EQ(a.attributes[0].value.text, "-1.50");
}

TEST(LsclParser, NestingIsBounded) {
  // Builds an array value nested `levels` deep inside one plugin attribute.
  const auto deep = [](std::size_t levels) {
    std::string text = "input { x { a => ";
    for (std::size_t i = 0; i < levels; ++i) text += "[";
    for (std::size_t i = 0; i < levels; ++i) text += "]";
    return text + " } }";
  };
  // The section and the plugin are two levels.
  EXPECT_TRUE(parse_config(deep(max_depth - 2), false));
  // "input { x { a => " is 17 characters, so the first "[" is at column 18. The first bracket past
  // the limit is the (max_depth - 1)th, at column 18 + max_depth - 2.
  auto too_deep = parse_config(deep(max_depth - 1), false);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().message, "nesting deeper than 512 levels");
  EXPECT_EQ(too_deep.error().column, 18u + max_depth - 2);

  std::string parens = "filter { if ";
  // The text ends unclosed after 100 000 parentheses, yet the error is the nesting limit, met
  // before the end of input.
  for (int i = 0; i < 100000; ++i) parens += "(";
  auto many = parse_config(parens, false);
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().message, "nesting deeper than 512 levels");
}

TEST(LsclChecks, RulesAndTheirPositions) {
  const struct {
    std::string_view text;
    // The expected text() of the refusal.
    std::string_view error;  // "" when the text passes
    bool escapes = false;
  } cases[] = {
      {R"(input { stdin { id => "ab" } } output { stdout { id => ab } })",
       "Config has duplicate Ids: ab at line 1, column 41"},
      {R"(input { a { id => "ab" id => "ab" } b { id => "ab" } })", ""},
      {R"(input { a { id => [1] } b { id => [1] } })", ""},
      {R"(input { a { id => "x\"y" } b { id => 'x"y' } })", "Config has duplicate Ids: x\"y at line 1, column 28", true},
      {R"(input { a { id => "x\"y" } b { id => 'x"y' } })", ""},
      {R"(input { a { id => 5 } b { id => "5" } })", "Config has duplicate Ids: 5 at line 1, column 23"},
      {R"(input { "stdin" { } })", "Couldn't find any plugin named \"stdin\" at line 1, column 9"},
      {R"(input { stdin { codec => json codec => json } })", ""},
      {R"(input { stdin { codec => json codec => plain } })",
       "Multiple codec blocks found for the input plugin stdin at line 1, column 31"},
      {R"(filter { mutate { codec => json codec => plain } })", ""},
      {R"(output { s3 { codec => json_lines { } codec => json_lines { } } })",
       "Multiple codec blocks found for the output plugin s3 at line 1, column 39"},
      {R"(filter { mutate { add_field => { "ab" => 1 "ab" => 2 } } })",
       "Duplicate keys found in your configuration: [\"ab\"] at line 1, column 19"},
      {R"(filter { mutate { add_field => { "ab" => 1 ab => 2 'ab' => 3 } } })", ""},
      {R"(filter { m { x => 1. } })", "invalid number 1. at line 1, column 14"},
      {R"(filter { m { x => 08 } })", "invalid number 08 at line 1, column 14"},
      {R"(filter { m { x => -09 } })", "invalid number -09 at line 1, column 14"},
      {R"(filter { m { x => 010 y => 0 z => 00 w => 08.5 v => -1.5 } })", ""},
      {R"(filter { m { x => { 08 => "a" } } })", "invalid number 08 at line 1, column 14"},
      {R"(filter { m { x => [1, [019]] } })", "invalid number 019 at line 1, column 14"},
      {R"(filter { if [a] and [b] or [c] { } })", ""},
      {R"(filter { if [a] xor [b] { } })", ""},
      {R"(filter { if [a] xor [b] and [c] { } })",
       "Unexpected operator xor: xor and nand cannot be combined with another boolean operator "
       "without parentheses at line 1, column 13"},
      {R"(filter { if [a] and [b] nand [c] { } })",
       "Unexpected operator nand: xor and nand cannot be combined with another boolean operator "
       "without parentheses at line 1, column 13"},
      {R"(filter { if ([a] and [b]) xor [c] { } })", ""},
      {R"(filter { if [x] and ( [a] or [b] xor [c]) { } })",
       "Unexpected operator xor: xor and nand cannot be combined with another boolean operator "
       "without parentheses at line 1, column 23"},
      {R"(filter { if [a] =~ /x/ { } if "s" =~ /x/ { } })", ""},
      {R"(filter { if [1, 2] =~ /x/ { } })", "Expected a selector, not an array at line 1, column 13"},
      {R"(filter { if lower([a]) =~ "x" { } })",
       "Expected a selector, not a method call at line 1, column 13"},
      {R"(filter { if [a] and /r/ =~ "x" { } })", "Expected a selector, not a regexp at line 1, column 13"},
      {R"(filter { if [a] == 09 { } })", "invalid number 09 at line 1, column 20"},
      {R"(filter { if 09 in [a] { } })", "invalid number 09 at line 1, column 13"},
      // The condition is checked before the body; sections in text order.
      {R"(filter { if [a] == 09 { m { x => 08 } } })", "invalid number 09 at line 1, column 20"},
      {R"(filter { m { x => 08 } } input { "q" { } })", "invalid number 08 at line 1, column 14"},
  };
  // Each row runs through parse_config, so the checks follow a successful parse in the same call.
  for (const auto& c : cases) {
    // The duplicate-id row with escapes on fails because "x\"y" decodes to the same text as 'x"y'.
    // With escapes off the two ids differ and the text passes.
    auto parsed = parse_config(c.text, c.escapes);
    if (c.error.empty()) {
      EXPECT_TRUE(parsed) << c.text << "\n" << parsed.error().text();
    } else {
      // Columns in these rows point at the later duplicate plugin, the second codec, the attribute
      // holding the bad key or number, or the start of the condition or group that mixes
      // operators. A number inside a condition is reported at the number itself.
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error().text(), c.error) << c.text;
    }
  }
}

}  // namespace
}  // namespace ov::lscl
