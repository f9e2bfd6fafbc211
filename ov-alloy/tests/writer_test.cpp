/*
 * Tests the writer on fixed strings, keys, values and statements, then checks that written text
 * parses back to the same tree. Round trips run over corpus files, comment placements and 300
 * seeded random trees. expect_same compares two trees field by field, and expect_round_trip
 * writes, reparses and compares. TreeGenerator builds random statements whose values the writer
 * must escape and lay out.
 */
#include "ov/alloy/writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "ov/alloy_syntax/parser.hpp"

namespace ov::alloy {
namespace {

using alloy_syntax::AlloyAttribute;
using alloy_syntax::AlloyBlock;
using alloy_syntax::AlloyExpr;
using alloy_syntax::AlloyField;
using alloy_syntax::AlloyStatement;

// Builds a string node without the parser, so raw control characters can be put in.
AlloyExpr string_value(std::string text) {
  AlloyExpr e;
  e.kind = AlloyExpr::Kind::string;
  e.text = std::move(text);
  return e;
}

// Returns the value parsed from "a = text" and marks the test failed when the text does not parse.
AlloyExpr parsed_value(std::string_view text) {
  auto body = alloy_syntax::parse("a = " + std::string(text));
  EXPECT_TRUE(body) << text;
  return std::get<AlloyAttribute>(body->statements.at(0).node).value;
}

TEST(AlloyWriter, Strings) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"a\tb", R"("a\tb")"},
      {"\x01", R"("\x01")"},
      {"\x7f", R"("\x7f")"},
      {"\u2028\u0085\ufeff", R"("\u2028\u0085\ufeff")"},
      {"\"\\\n\r", R"("\"\\\n\r")"},
      {"é😀", "\"é😀\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_string(c.in), c.out) << c.in;
}

TEST(AlloyWriter, KeysAndValues) {
  EXPECT_EQ(write_key("job"), "job");
  EXPECT_EQ(write_key("a-b"), "\"a-b\"");
  EXPECT_EQ(write_key("true"), "\"true\"");
  EXPECT_EQ(write_key(""), "\"\"");

  // Two 47-character quoted strings and 1 count 49 + 49 + 3 = 101, one past the limit, so that
  // array breaks; at depth 1 its items get two tabs and its "]" one. [{job = "node"}] breaks
  // although short, because an object is not plain. "- 5" comes back as "-5", and an expression
  // keeps its line break.
  const struct {
    std::string_view value;
    std::size_t depth;
    std::string_view out;
  } cases[] = {
      {"[]", 0, "[]"},
      {"{}", 0, "{}"},
      {"[\"aaaaaaaaaa\",\"aaaaaaaaaa\",\"aaaaaaaaaa\",\"aaaaaaaaaa\",\"aaaaaaaaaa\",\"aaaaaaaaaa\"]", 0,
       R"(["aaaaaaaaaa", "aaaaaaaaaa", "aaaaaaaaaa", "aaaaaaaaaa", "aaaaaaaaaa", "aaaaaaaaaa"])"},
      {"[\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\", \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\","
       " 1]",
       1,
       "[\n\t\t\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\",\n\t\t"
       "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\",\n\t\t1,\n\t]"},
      {"{job = \"node\", \"a-b\" = x.y, n = null}", 0, R"({ job = "node", "a-b" = x.y, n = null })"},
      {"[{job = \"node\"}]", 0, "[\n\t{ job = \"node\" },\n]"},
      {"{a = [1], b = {}}", 1, "{\n\t\ta = [1],\n\t\tb = {},\n\t}"},
      {"- 5", 0, "-5"},
      {"f( x,\n\ty )", 0, "f( x,\n\ty )"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_expr(parsed_value(c.value), c.depth), c.out) << c.value;

  // An array holding one short expression still breaks, since expressions are not plain.
  AlloyExpr expression_array;
  expression_array.kind = AlloyExpr::Kind::array;
  AlloyExpr call;
  call.kind = AlloyExpr::Kind::expression;
  call.text = "f()";
  expression_array.items.push_back(call);
  EXPECT_EQ(write_expr(expression_array, 0), "[\n\tf(),\n]");
}

// Expected: a blank line after block a, none between x and y, and a blank line before the two
// comments that belong to b.c. Inside its body, inner is indented one tab with a blank line before
// it.
TEST(AlloyWriter, Statements) {
  auto body = alloy_syntax::parse(
      "a { }\n"
      "x = 1\n"
      "y = \"s\"\n"
      "// note\n"
      "//\n"
      "b.c \"lbl\" {\n"
      "  z = [1, 2]\n"
      "  inner { }\n"
      "}\n");
  ASSERT_TRUE(body) << body.error().display();
  EXPECT_EQ(write_statements(body->statements, 0),
            "a { }\n"
            "\n"
            "x = 1\n"
            "y = \"s\"\n"
            "\n"
            "// note\n"
            "//\n"
            "b.c \"lbl\" {\n"
            "\tz = [1, 2]\n"
            "\n"
            "\tinner { }\n"
            "}\n");
}

// Tree equality.
void expect_same(const AlloyExpr& a, const AlloyExpr& b, const std::string& where) {
  // Every field is compared whatever the kind, so fields a kind does not use must also match after
  // reparsing.
  ASSERT_EQ(a.kind, b.kind) << where;
  EXPECT_EQ(a.boolean, b.boolean) << where;
  EXPECT_EQ(a.text, b.text) << where;
  EXPECT_EQ(a.path, b.path) << where;
  EXPECT_EQ(a.refs, b.refs) << where;
  ASSERT_EQ(a.items.size(), b.items.size()) << where;
  for (std::size_t i = 0; i < a.items.size(); ++i) expect_same(a.items[i], b.items[i], where);
  ASSERT_EQ(a.fields.size(), b.fields.size()) << where;
  for (std::size_t i = 0; i < a.fields.size(); ++i) {
    EXPECT_EQ(a.fields[i].key, b.fields[i].key) << where;
    expect_same(a.fields[i].value, b.fields[i].value, where);
  }
}

void expect_same(const std::vector<AlloyStatement>& a, const std::vector<AlloyStatement>& b,
                 const std::string& where) {
  ASSERT_EQ(a.size(), b.size()) << where;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The variant index must match before std::get is used. The `where` path grows with attribute
    // names and first name parts, so a failure can be located.
    ASSERT_EQ(a[i].node.index(), b[i].node.index()) << where;
    if (const auto* attribute = std::get_if<AlloyAttribute>(&a[i].node)) {
      const auto& y = std::get<AlloyAttribute>(b[i].node);
      EXPECT_EQ(attribute->name, y.name) << where;
      expect_same(attribute->value, y.value, where + "." + attribute->name);
    } else {
      const auto& x = std::get<AlloyBlock>(a[i].node);
      const auto& y = std::get<AlloyBlock>(b[i].node);
      EXPECT_EQ(x.name, y.name) << where;
      EXPECT_EQ(x.label, y.label) << where;
      EXPECT_EQ(x.comments, y.comments) << where;
      expect_same(x.body, y.body, where + "/" + x.name.front());
    }
  }
}

void expect_round_trip(const alloy_syntax::AlloyBody& body, const std::string& where) {
  const std::string written = write_statements(body.statements, 0);
  auto again = alloy_syntax::parse(written);
  ASSERT_TRUE(again) << where << ": " << again.error().display() << "\n" << written;
  // The first statement's comments come back as the file's.
  std::vector<AlloyStatement> expected = body.statements;
  // The reparsed comments before the first block sit on the body, so they are checked there and
  // cleared from the expected copy before the trees are compared.
  if (!expected.empty())
    if (auto* b = std::get_if<AlloyBlock>(&expected.front().node)) {
      EXPECT_EQ(again->comments, b->comments) << where;
      b->comments.clear();
    }
  expect_same(expected, again->statements, where);
}

TEST(AlloyWriterRoundTrip, CorpusFiles) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(OV_SHARED_DIR) / "corpus/importers/alloy";
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  int seen = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".alloy") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto body = alloy_syntax::parse(buffer.str());
    // Files that do not parse are skipped; every one that parses must round trip.
    if (!body) continue;
    expect_round_trip(*body, entry.path().string());
    ++seen;
  }
  EXPECT_GT(seen, 30);
}

// Line comments inside an expression belong to the expression's text alone; a comment elsewhere
// before a block is the block's. The written text holds each once and reads back to the same tree.
TEST(AlloyWriterRoundTrip, CommentsInsideExpressions) {
  const struct {
    std::string_view text;
    std::string_view written;
  } cases[] = {
      {"t=!//\nh\nl{}", "t = !//\nh\n\nl { }\n"},
      {"t = f(1, // a\n  2)\n// b\nl { }\n", "t = f(1, // a\n  2)\n\n// b\nl { }\n"},
      {"t = f(// c\n1)\n// c\nl { }\n", "t = f(// c\n1)\n\n// c\nl { }\n"},
      {"a {\n  t = f(// c\n1)\n}\nb { }\n", "a {\n\tt = f(// c\n1)\n}\n\nb { }\n"},
      {"t = f(// c\n1)\nl {\n  u = g(// d\n2) // e\n  m { }\n}\n",
       "t = f(// c\n1)\n\nl {\n\tu = g(// d\n2)\n\n\t// e\n\tm { }\n}\n"},
      {"t = (1 /* x */ // c\n)\nx = 1\nl { }\n", "t = (1 /* x */ // c\n)\nx = 1\n\nl { }\n"},
      {"t = [1, // c\n2]\nl { }\n", "t = [1, 2]\n\n// c\nl { }\n"},
      // A comment before the "=" is in no expression's text: the block after it keeps it.
      {"t//x\n=!//\nh\nl{}", "t = !//\nh\n\n// x\nl { }\n"},
      {"t // x\n= f(// x\n1)\nl { }\n", "t = f(// x\n1)\n\n// x\nl { }\n"},
  };
  // Each case checks the exact written text and then the round trip. For example, the comment in
  // "[1, // c\n2]" leaves the array and reappears before l.
  for (const auto& c : cases) {
    auto body = alloy_syntax::parse(c.text);
    ASSERT_TRUE(body) << c.text << ": " << body.error().display();
    EXPECT_EQ(write_statements(body->statements, 0), c.written) << c.text;
    expect_round_trip(*body, std::string(c.text));
  }
}

// Builds random statement lists from a seeded mt19937_64, so a seed gives the same tree on every
// run. Blocks appear only below depth 3 and get 0–2 comments, 1–3 name parts and an optional
// label.
class TreeGenerator {
 public:
  explicit TreeGenerator(std::uint64_t seed) : random_(seed) {}

  std::vector<AlloyStatement> statements(int depth) {
    std::vector<AlloyStatement> out;
    // Zero to four statements per body; each is a block with chance 1/3 while depth < 3.
    const int n = pick(5);
    for (int i = 0; i < n; ++i) {
      if (depth < 3 && pick(3) == 0) {
        AlloyBlock b;
        for (int k = pick(3); k > 0; --k) b.comments.push_back(comment());
        for (int k = 1 + pick(3); k > 0; --k) b.name.push_back(identifier());
        if (pick(2)) b.label = identifier();
        b.body = statements(depth + 1);
        out.push_back(AlloyStatement{std::move(b)});
      } else {
        out.push_back(AlloyStatement{AlloyAttribute{identifier(), top_value()}});
      }
    }
    return out;
  }

 private:
  // Returns 0 to bound − 1 by taking the random value modulo bound.
  int pick(int bound) { return static_cast<int>(random_() % static_cast<std::uint64_t>(bound)); }

  std::string identifier() {
    // Starts include non-ASCII letters and true_ish, which begins like a keyword but is an
    // identifier; "_0" is appended zero to two times.
    static const char* const starts[] = {"a", "_", "é", "job", "x1", "Ωmega", "true_ish"};
    std::string s = starts[pick(7)];
    for (int k = pick(3); k > 0; --k) s += "_0";
    return s;
  }

  std::string comment() {
    static const char* const texts[] = {"", "note", " indented", "a // b", "x /* y */ z", "é"};
    return texts[pick(6)];
  }

  AlloyExpr plain() {
    AlloyExpr e;
    switch (pick(5)) {
      case 0: e.kind = AlloyExpr::Kind::null; break;
      case 1: e.kind = AlloyExpr::Kind::boolean; e.boolean = pick(2) == 1; break;
      case 2: {
        static const char* const numbers[] = {"0", "42", "-7", "1.5", ".5", "1.", "6e-3", "-2E+10"};
        e.kind = AlloyExpr::Kind::number;
        e.text = numbers[pick(8)];
        break;
      }
      case 3: {
        static const char* const strings[] = {"", "plain", "tab\there", "q\"b\\", "\x01\x7f",
                                              "\u2028\u0085", "line\nfeed", "é😀", "a = b, c"};
        e = string_value(strings[pick(9)]);
        break;
      }
      default:
        e.kind = AlloyExpr::Kind::reference;
        for (int k = 1 + pick(3); k > 0; --k) e.path.push_back(identifier());
        if (e.path.front() == "true_ish") e.path.front() = "t";
        break;
    }
    return e;
  }

  AlloyExpr value(int depth) {
    // Past depth 3, or with chance 2/3, a plain value is returned. Otherwise an array or object
    // gets zero to five members; object keys include ones write_key must quote, and keys can
    // repeat.
    if (depth > 3 || pick(3) > 0) return plain();
    AlloyExpr e;
    if (pick(2)) {
      e.kind = AlloyExpr::Kind::array;
      for (int k = pick(6); k > 0; --k) e.items.push_back(value(depth + 1));
    } else {
      e.kind = AlloyExpr::Kind::object;
      static const char* const keys[] = {"a", "job", "a-b", "true", "", "é x", "k"};
      for (int k = pick(6); k > 0; --k) e.fields.push_back(AlloyField{keys[pick(7)], value(depth + 1)});
    }
    return e;
  }

  AlloyExpr top_value() {
    // One top value in five is parsed from expression source, one of them spanning lines.
    if (pick(5) > 0) return value(0);
    static const char* const expressions[] = {"1 + 2", "f(a.b, c)", "[1, f(x)]", "x.y[0].z",
                                              "-a ^ b", "{ a = g() }", "(\n\t1\n)"};
    return parsed_value(expressions[pick(7)]);
  }

  std::mt19937_64 random_;
};

TEST(AlloyWriterRoundTrip, GeneratedTrees) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    TreeGenerator generator(seed);
    alloy_syntax::AlloyBody body;
    body.statements = generator.statements(0);
    expect_round_trip(body, "seed " + std::to_string(seed));
    // A fatal failure inside expect_round_trip only returns from that helper, so the loop stops
    // here rather than running the remaining seeds.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace ov::alloy
