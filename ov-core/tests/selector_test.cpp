#include "ov/core/selector.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ov/core/json_text.hpp"

namespace ov::selector {
namespace {

using Json = nlohmann::json;

// The selector's JSON form as compact text, which shows labels, expressions and their order.
std::string compact(const Selector& s) { return ov::json::to_compact(to_json(s)); }

TEST(SelectorText, ReadsEveryTermForm) {
  struct Case {
    std::string_view text;
    std::string_view want;  // compact JSON form
  };
  const Case cases[] = {
      {"", "{}"},
      {"  \t ", "{}"},
      {"env=prod, tier in (web, api), !legacy, zone",
       R"({"matchExpressions":[{"key":"tier","operator":"In","values":["web","api"]},)"
       R"({"key":"legacy","operator":"DoesNotExist"},{"key":"zone","operator":"Exists"}],)"
       R"("matchLabels":{"env":"prod"}})"},
      {"env=prod,env=dev",
       R"({"matchExpressions":[{"key":"env","operator":"In","values":["dev"]}],)"
       R"("matchLabels":{"env":"prod"}})"},
      {"env=", R"({"matchExpressions":[{"key":"env","operator":"In","values":[""]}]})"},
      {"env==prod", R"({"matchLabels":{"env":"prod"}})"},
      {"a=(x,y)", R"j({"matchLabels":{"a":"(x,y)"}})j"},
      {"a=b in (x)", R"j({"matchLabels":{"a":"b in (x)"}})j"},
      {"a notin (x, y,x)",
       R"({"matchExpressions":[{"key":"a","operator":"NotIn","values":["x","y","x"]}]})"},
      {"a!=x", R"({"matchExpressions":[{"key":"a","operator":"NotIn","values":["x"]}]})"},
      {"n>10", R"({"matchExpressions":[{"key":"n","operator":"Gt","values":["10"]}]})"},
      {"n < -007", R"({"matchExpressions":[{"key":"n","operator":"Lt","values":["-007"]}]})"},
      {"name~=web-*",
       R"({"matchExpressions":[{"key":"name","operator":"Glob","values":["web-*"]}]})"},
      {"name !~= db?",
       R"({"matchExpressions":[{"key":"name","operator":"NotGlob","values":["db?"]}]})"},
      {"b=2, a=1, x in (1)", R"({"matchExpressions":[{"key":"x","operator":"In","values":["1"]}],)"
                             R"("matchLabels":{"a":"1","b":"2"}})"},
      {"\xE2\x80\x83"
       "a=1\xC2\xA0",
       R"({"matchLabels":{"a":"1"}})"},  // Unicode blanks trim
  };
  for (const auto& c : cases) {
    auto s = parse_text(c.text);
    ASSERT_TRUE(s) << c.text << ": " << s.error().full_text();
    EXPECT_EQ(compact(*s), c.want) << c.text;
  }
}

TEST(SelectorText, Errors) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"a=1,", "empty term"},
      {",a=1", "empty term"},
      {"a=1,,b=2", "empty term"},
      {"a=1, ", "empty term"},
      {"a=(1", "unbalanced ("},
      {"a=1)", "unbalanced )"},
      {"a=1),(", "unbalanced )"},
      {"env!=", R"(term "env!=" needs a value)"},
      {"n>", R"(term "n>" needs a value)"},
      {"a in x", R"(expected (values) in "x")"},
      {"a in ()", "empty value in set"},
      {"a in (x,,y)", "empty value in set"},
      {"a in (x,)", "empty value in set"},
      {"n>ten", "operator Gt needs exactly one integer value"},
      {"n<+5", "operator Lt needs exactly one integer value"},
      {"n>5.0", "operator Gt needs exactly one integer value"},
      {"n>-", "operator Gt needs exactly one integer value"},
      {"n>1 2", "operator Gt needs exactly one integer value"},
      {"n>=10", R"(invalid label key "n>")"},
      {"name~=[", R"(glob "[": unterminated [)"},
      {"Env=prod", R"(invalid label key "Env")"},
      {"!Bad", R"(invalid label key "Bad")"},
      {"!", R"(invalid label key "")"},
      {"has space", R"(invalid label key "has space")"},
      {"=x", R"(invalid label key "")"},
      {"Bad in (x)", R"(invalid label key "Bad")"},
      {"a=1,B=", R"(invalid label key "B")"},
  };
  for (const auto& c : cases) {
    auto s = parse_text(c.text);
    ASSERT_FALSE(s) << c.text;
    EXPECT_EQ(s.error().full_text(), c.message) << c.text;
    EXPECT_EQ(s.error().kind(), ErrorKind::plain);
  }
}

TEST(SelectorTable, ReadsLabelsAndExpressions) {
  struct Case {
    std::string_view table;
    std::string_view want;
  };
  const Case cases[] = {
      {"{}", "{}"},
      {R"({"matchLabels":{"b":"2","a":"1"}})", R"({"matchLabels":{"a":"1","b":"2"}})"},
      {R"({"matchExpressions":[{"key":"n","operator":"In","values":[1,"2",-3]}]})",
       R"({"matchExpressions":[{"key":"n","operator":"In","values":["1","2","-3"]}]})"},
      {R"({"matchExpressions":[{"key":"n","operator":"Exists","values":[]}]})",
       R"({"matchExpressions":[{"key":"n","operator":"Exists"}]})"},
      {R"({"matchExpressions":[{"key":"n","operator":"Gt","values":[18446744073709551615]}]})",
       R"({"matchExpressions":[{"key":"n","operator":"Gt","values":["18446744073709551615"]}]})"},
      {R"({"matchExpressions":[{"key":"h","operator":"Glob","values":["w*"]},)"
       R"({"key":"a","operator":"DoesNotExist"}]})",
       R"({"matchExpressions":[{"key":"h","operator":"Glob","values":["w*"]},)"
       R"({"key":"a","operator":"DoesNotExist"}]})"},
  };
  for (const auto& c : cases) {
    auto s = from_table(Json::parse(c.table));
    ASSERT_TRUE(s) << c.table << ": " << s.error().full_text();
    EXPECT_EQ(compact(*s), c.want);
  }
}

TEST(SelectorTable, Errors) {
  struct Case {
    std::string_view table;
    std::string_view message;
  };
  const Case cases[] = {
      {R"("env=prod")", "selector must be a table"},
      {"[]", "selector must be a table"},
      {R"({"matchLabels":[]})", "matchLabels must be a table"},
      {R"({"matchLabels":{"app":1}})", "matchLabels.app must be a string"},
      {R"({"matchLabels":{"App":"x"}})", R"(invalid label key "App")"},
      {R"({"matchExpressions":{}})", "matchExpressions must be an array"},
      {R"({"matchExpressions":["a"]})", "expression must be a table"},
      {R"({"matchExpressions":[{"key":"a","op":"In","zz":1}]})",
       R"(unknown expression field "op")"},
      {R"({"matchExpressions":[{"operator":"In"}]})", "expression needs key"},
      {R"({"matchExpressions":[{"key":1,"operator":"In"}]})", "expression needs key"},
      {R"({"matchExpressions":[{"key":"a"}]})", "expression needs operator"},
      {R"({"matchExpressions":[{"key":"a","operator":"In","values":"x"}]})",
       "values must be an array"},
      {R"({"matchExpressions":[{"key":"a","operator":"In","values":[1.5]}]})",
       "values must be strings"},
      {R"({"matchExpressions":[{"key":"a","operator":"In","values":[1.0]}]})",
       "values must be strings"},
      {R"({"matchExpressions":[{"key":"a","operator":"In","values":[true]}]})",
       "values must be strings"},
      {R"({"matchExpressions":[{"key":"a","operator":"Exists","values":["x"]}]})",
       "operator Exists takes no values"},
      {R"({"matchExpressions":[{"key":"a","operator":"In"}]})",
       "operator In needs at least one value"},
      {R"({"matchExpressions":[{"key":"a","operator":"in","values":["x"]}]})",
       R"(unknown operator "in")"},
      // The operator is checked before the key.
      {R"({"matchExpressions":[{"key":"A","operator":"Gt","values":["x"]}]})",
       "operator Gt needs exactly one integer value"},
      {R"({"matchExpressions":[{"key":"A","operator":"Gt","values":["1"]}]})",
       R"(invalid label key "A")"},
      {R"({"selector":{}})", R"(unknown selector field "selector")"},
      // Members are read in byte order, so the expressions fail before the labels.
      {R"({"matchLabels":{"a":1},"matchExpressions":[1]})", "expression must be a table"},
  };
  for (const auto& c : cases) {
    auto s = from_table(Json::parse(c.table));
    ASSERT_FALSE(s) << c.table;
    EXPECT_EQ(s.error().full_text(), c.message) << c.table;
  }
}

TEST(SelectorMatch, LabelsAndExpressions) {
  struct Case {
    std::string_view selector;
    LabelMap labels;
    bool want;
  };
  const Case cases[] = {
      {"", {}, true},
      {"", {{"a", "b"}}, true},
      {"host.name in (Web-01)", {{"host.name", "web-01"}}, true},
      {"host.name=WEB-01", {{"host.name", "web-01"}}, true},
      {"host.name~=WEB-*", {{"host.name", "web-01"}}, true},
      {"host.name notin (WEB-01)", {{"host.name", "web-01"}}, false},
      {"role in (Web)", {{"role", "web"}}, false},
      {"role=Web", {{"role", "web"}}, false},
      {"role~=W*", {{"role", "web"}}, false},
      {"n>007", {{"n", "8"}}, true},
      {"n>007", {{"n", "7"}}, false},
      {"n<0", {{"n", "-0"}}, false},
      {"n>5", {{"n", " 6"}}, false},
      {"n>5", {}, false},
      {"n>-5", {{"n", "-4"}}, true},
      {"n<-5", {{"n", "-40"}}, true},
      {"n>99999999999999999999999999", {{"n", "100000000000000000000000000"}}, true},
      {"n>99999999999999999999999999", {{"n", "99999999999999999999999999"}}, false},
      {"a notin (x)", {}, true},
      {"a notin (x)", {{"a", "x"}}, false},
      {"a!~=x*", {}, true},
      {"a!~=x*", {{"a", "xy"}}, false},
      {"a!~=x*", {{"a", "yx"}}, true},
      {"a", {{"a", ""}}, true},
      {"!a", {{"a", ""}}, false},
      {"env=", {{"env", ""}}, true},
      {"env=prod,env=dev", {{"env", "prod"}}, false},
      {"env=prod,env=dev", {{"env", "dev"}}, false},
      {"env=prod, tier in (web, api)", {{"env", "prod"}, {"tier", "api"}}, true},
      {"env=prod, tier in (web, api)", {{"env", "prod"}}, false},
  };
  for (const auto& c : cases) {
    auto s = parse_text(c.selector);
    ASSERT_TRUE(s) << c.selector;
    EXPECT_EQ(matches(*s, c.labels), c.want) << c.selector;
  }
}

TEST(SelectorIntegers, CompareExactlyAtAnyLength) {
  struct Case {
    std::string_view a;
    std::string_view b;
    std::strong_ordering want;
  };
  const auto lt = std::strong_ordering::less;
  const auto eq = std::strong_ordering::equal;
  const auto gt = std::strong_ordering::greater;
  const Case cases[] = {
      {"0", "-0", eq},
      {"-000", "0", eq},
      {"007", "7", eq},
      {"8", "007", gt},
      {"10", "9", gt},
      {"-10", "-9", lt},
      {"-1", "0", lt},
      {"-1", "-0", lt},
      {"12345678901234567890123", "12345678901234567890124", lt},
      {"-12345678901234567890123", "-12345678901234567890124", gt},
      {"9007199254740993", "9007199254740992", gt},  // equal as doubles
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_integer_texts(c.a, c.b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(compare_integer_texts(c.b, c.a), 0 <=> c.want) << c.b << " vs " << c.a;
  }
}

TEST(SelectorPieces, SplitTermAndValueSet) {
  auto split = split_term("tier in (web)", " in ");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->first, "tier");
  EXPECT_EQ(split->second, "(web)");
  EXPECT_FALSE(split_term("a=b in (x)", " in "));
  EXPECT_FALSE(split_term("tier(in (x)", " in "));
  EXPECT_FALSE(split_term("tier", " in "));

  auto set = parse_value_set("( a , b,a )");
  ASSERT_TRUE(set);
  EXPECT_EQ(*set, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(parse_value_set("(").error().full_text(), R"(expected (values) in "(")");
}

TEST(SelectorPieces, MakeExpressionKeepsCompiledPatterns) {
  auto e = make_expression("name", "Glob", {"web-*", "db-?"});
  ASSERT_TRUE(e);
  ASSERT_EQ(e->patterns.size(), 2u);
  EXPECT_EQ(expression_values(*e), (std::vector<std::string>{"web-*", "db-?"}));
  EXPECT_TRUE(expression_matches(*e, {{"name", "db-1"}}));
  EXPECT_FALSE(expression_matches(*e, {{"name", "db-12"}}));
}

}  // namespace
}  // namespace ov::selector
