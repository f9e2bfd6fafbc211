#include "ov/alloy_syntax/parser.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ov::alloy_syntax {
namespace {

std::string error_of(std::string_view text) {
  auto parsed = parse(text);
  return parsed ? "(parsed)" : parsed.error().display();
}

const AlloyExpr& value_of(const AlloyBody& body, std::size_t i = 0) {
  return std::get<AlloyAttribute>(body.statements.at(i).node).value;
}

std::string refs_text(const std::vector<RefPath>& refs) {
  std::string out;
  for (const RefPath& path : refs) {
    if (!out.empty()) out += ' ';
    for (std::size_t i = 0; i < path.size(); ++i) out += (i ? "." : "") + path[i];
  }
  return out;
}

TEST(AlloyParser, PlainValues) {
  const struct {
    std::string_view value;
    AlloyExpr::Kind kind;
    std::string_view text;
  } cases[] = {
      {"null", AlloyExpr::Kind::null, ""},
      {"true", AlloyExpr::Kind::boolean, ""},
      {"42", AlloyExpr::Kind::number, "42"},
      {"-42", AlloyExpr::Kind::number, "-42"},
      {"- 42", AlloyExpr::Kind::number, "-42"},
      {"\"s\"", AlloyExpr::Kind::string, "s"},
      {"[]", AlloyExpr::Kind::array, ""},
      {"{}", AlloyExpr::Kind::object, ""},
      {"x.y.z", AlloyExpr::Kind::reference, ""},
      {"True", AlloyExpr::Kind::reference, ""},
      {"[x.y, 1]", AlloyExpr::Kind::array, ""},
      {"{a = 1, \"b c\" = 2,}", AlloyExpr::Kind::object, ""},
  };
  for (const auto& c : cases) {
    auto parsed = parse("a = " + std::string(c.value));
    ASSERT_TRUE(parsed) << c.value << ": " << parsed.error().display();
    const AlloyExpr& v = value_of(*parsed);
    EXPECT_EQ(v.kind, c.kind) << c.value;
    if (!c.text.empty()) {
      EXPECT_EQ(v.text, c.text) << c.value;
    }
  }
  auto object = parse("a = {a = 1, \"b c\" = 2,}");
  EXPECT_EQ(value_of(*object).fields.at(1).key, "b c");
  auto ref = parse("a = x.y.z");
  EXPECT_EQ(refs_text({value_of(*ref).path}), "x.y.z");
}

TEST(AlloyParser, ExpressionsKeepTheirSourceSliceAndReferences) {
  const struct {
    std::string_view value;
    std::string_view refs;
  } cases[] = {
      {"1 + 2", ""},
      {"!true", ""},
      {"-x", "x"},
      {"(1)", ""},
      {"f(a.b, c)", "a.b c"},
      {"a[0]", "a"},
      {"[1, f(x)]", "x"},
      {"x.y[0].z", "x.y"},
      {"\"a\" == \"b\"", ""},
      {"a.b.c(d)", "d"},
      {"[x.y, g(z)]", "x.y z"},
      {"{a = f(), b = [r.s]}", "r.s"},
      {"1 + 2 * 3 ^ 2 ^ a - b - c", "a b c"},
      {"-a ^ b", "a b"},
      {"a < b == c", "a b c"},
      {"f(\n  x, // note\n  y,\n)", "x y"},
      {"f()", ""},
      {"(a).b", "a"},
  };
  for (const auto& c : cases) {
    auto parsed = parse("a = " + std::string(c.value) + "\n");
    ASSERT_TRUE(parsed) << c.value << ": " << parsed.error().display();
    const AlloyExpr& v = value_of(*parsed);
    EXPECT_EQ(v.kind, AlloyExpr::Kind::expression) << c.value;
    EXPECT_EQ(v.text, c.value);
    EXPECT_EQ(refs_text(v.refs), c.refs) << c.value;
  }
  // A line that starts with an operator or a bracket continues the expression.
  for (std::string_view next : {"+ 1", "(1)", "[0]"}) {
    auto parsed = parse("a = x\n" + std::string(next) + "\n");
    ASSERT_TRUE(parsed) << next;
    EXPECT_EQ(value_of(*parsed).text, "x\n" + std::string(next));
  }
  auto member = parse("a = x\n.b\n");
  ASSERT_TRUE(member);
  EXPECT_EQ(refs_text({value_of(*member).path}), "x.b");
}

TEST(AlloyParser, BlocksLabelsAndComments) {
  const std::string text =
      "// head\n"
      "prometheus.scrape \"main\" {\n"
      "  targets = [] // trailing\n"
      "  inner { x = 1 }\n"
      "}\n"
      "// before b\n"
      "x = 1 // lost\n"
      "// before block\n"
      "b { }\n";
  auto parsed = parse(text);
  ASSERT_TRUE(parsed) << parsed.error().display();
  EXPECT_EQ(parsed->comments, std::vector<std::string>{"head"});
  const auto& first = std::get<AlloyBlock>(parsed->statements.at(0).node);
  EXPECT_TRUE(first.comments.empty());
  EXPECT_EQ(first.name, (std::vector<std::string>{"prometheus", "scrape"}));
  EXPECT_EQ(first.label, "main");
  ASSERT_EQ(first.body.size(), 2u);
  // The inner block's comments are those since the statement before it, at any depth.
  EXPECT_EQ(std::get<AlloyBlock>(first.body[1].node).comments,
            std::vector<std::string>{"trailing"});
  const auto& last = std::get<AlloyBlock>(parsed->statements.at(2).node);
  EXPECT_EQ(last.comments, (std::vector<std::string>{"lost", "before block"}));
  EXPECT_FALSE(last.label.has_value());

  auto only_comments = parse("// a\n/* b */\n// c");
  ASSERT_TRUE(only_comments);
  EXPECT_EQ(only_comments->comments, (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(only_comments->statements.empty());

  auto trailing = parse("a {\n  x = 1 // end\n}\nb { }\n");
  ASSERT_TRUE(trailing);
  EXPECT_EQ(std::get<AlloyBlock>(trailing->statements.at(1).node).comments,
            std::vector<std::string>{"end"});

  // A comment inside an expression kept as text is that text's, at any depth, and no block's.
  for (const char* kept : {"t//x\n=!// in\nh\nl{}", "a {\n t //x\n = f(// in\n1)\n}\nl { }\n"}) {
    auto inside = parse(kept);
    ASSERT_TRUE(inside) << kept;
    EXPECT_EQ(std::get<AlloyBlock>(inside->statements.back().node).comments,
              std::vector<std::string>{"x"})
        << kept;
  }
}

TEST(AlloyParser, Errors) {
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"}", "1:1: expected an attribute or a block, got \"}\""},
      {"a {\n  x = 1\n", "3:1: expected }, got end of file"},
      {"a { x = 1 }", "(parsed)"},
      {"a = 1 b = 2", "1:7: expected a newline between statements"},
      {"a { } b { }", "1:7: expected a newline between statements"},
      {"a = 1\rb = 2", "1:7: expected a newline between statements"},
      {"a.b = 1", "1:1: attribute names cannot contain dots"},
      {"a.b.c.d { }", "(parsed)"},
      {"a \"x-y\" { }", "1:3: expected block label to be a valid identifier, but got \"x-y\""},
      {"a \"\" { }", "1:3: expected block label to be a valid identifier, but got \"\""},
      {"a b { }", "1:3: expected {, got \"b\""},
      {"a = 1 2", "1:7: expected an attribute or a block, got 2"},
      {"a = f(x,)", "(parsed)"},
      {"a = f(x y)", "1:9: expected ,, got \"y\""},
      {"a = {1 = 2}", "1:6: expected an object key, got 1"},
      {"a = {x = 1,", "1:11: expected an object key, got end of file"},
      {"a = {", "1:5: expected an object key, got end of file"},
      {"a = ", "1:5: expected an expression, got end of file"},
      {"a = )", "1:5: expected an expression, got \")\""},
      {"a = x:y", "1:6: expected an attribute or a block, got \":\""},
      {"a = \"s\" \"t\"", "1:9: expected an attribute or a block, got a string"},
      {"a = x.1", "1:6: expected an attribute or a block, got .1"},
      {"1 = 2", "1:1: expected an attribute or a block, got 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(AlloyParser, NestingIsBounded) {
  const auto nested = [](std::string_view open, std::size_t levels, std::string_view tail) {
    std::string text = "a = ";
    for (std::size_t i = 0; i < levels; ++i) text += open;
    return text + std::string(tail);
  };
  EXPECT_EQ(error_of(nested("[", 512, std::string(512, ']'))), "(parsed)");
  EXPECT_EQ(error_of(nested("[", 513, std::string(513, ']'))),
            "1:517: nesting deeper than 512 levels");
  EXPECT_EQ(error_of(nested("-", 100000, "1")), "1:517: nesting deeper than 512 levels");
  EXPECT_EQ(error_of(nested("(", 100000, "")), "1:517: nesting deeper than 512 levels");
  std::string power = "a = 1";
  for (int i = 0; i < 100000; ++i) power += "^1";
  EXPECT_EQ(error_of(power), "1:1030: nesting deeper than 512 levels");
  std::string blocks;
  for (int i = 0; i < 600; ++i) blocks += "b {\n";
  EXPECT_EQ(error_of(blocks), "513:3: nesting deeper than 512 levels");
}

}  // namespace
}  // namespace ov::alloy_syntax
