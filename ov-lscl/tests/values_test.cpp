#include "ov/lscl/values.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ov/core/canonical_json.hpp"
#include "ov/core/json_text.hpp"
#include "ov/lscl/parser.hpp"

namespace ov::lscl {
namespace {

using nlohmann::json;

// The settings of the first plugin of a one-plugin filter section, as compact JSON.
std::string settings(std::string_view attributes, bool escapes = false, bool booleans = true) {
  auto parsed = parse_config("filter { p { " + std::string(attributes) + " } }", escapes);
  if (!parsed) return parsed.error().text();
  const auto& p = std::get<LsclPlugin>(parsed->sections[0].statements[0].node);
  return ov::json::to_compact(attributes_to_json(p.attributes, escapes, booleans));
}

TEST(LsclUnescape, Table) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {R"(a\qb)", R"(a\qb)"},  {R"(a\tb)", "a\tb"},   {R"(end\)", R"(end\)"},
      {R"(\0)", std::string_view("\0", 1)},            {R"(\"\'\\)", R"("'\)"},
      {R"(\n\r)", "\n\r"},      {"\\é", "\\é"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unescape(c.in, true), c.out) << c.in;
    EXPECT_EQ(unescape(c.in, false), c.in) << c.in;
  }
}

TEST(LsclValues, ConversionsAndMerges) {
  const struct {
    std::string_view attributes;
    std::string_view json;
    bool escapes = false;
    bool booleans = true;
  } cases[] = {
      {R"(a => "x\"y")", R"({"a":"x\"y"})", true},
      {R"(a => "x\"y")", R"({"a":"x\\\"y"})", false},
      {R"(a => true b => "true" c => false)", R"({"a":true,"b":"true","c":false})"},
      {R"(a => true)", R"({"a":"true"})", false, false},
      {R"(a => 9223372036854775807)", R"({"a":9223372036854775807})"},
      {R"(a => 9223372036854775808)", R"({"a":9.223372036854776e18})"},
      {R"(a => -9223372036854775808)", R"({"a":-9223372036854775808})"},
      {R"(a => 010 c => -0 d => -1.50)", R"({"a":10,"c":0,"d":-1.5})"},
      {R"(a => { "ab" => 1 ab => 2 })", R"({"a":{"ab":2}})"},
      {R"(tags => ["x"] tags => ["y"])", R"({"tags":["x","y"]})"},
      {R"(f => { "a" => 1 } f => { "b" => 2 })", R"({"f":{"a":1,"b":2}})"},
      {R"(f => { "a" => 1 } f => { "a" => 2 })", R"({"f":{"a":[1,2]}})"},
      {R"(x => 1 x => 1)", R"({"x":1})"},
      {R"(x => 1 x => 2)", R"({"x":[1,2]})"},
      {R"(x => 1 x => 2 x => 3)", R"({"x":[1,2,3]})"},
      {R"(x => 1 x => [2])", R"({"x":[1,[2]]})"},
      {R"(x => [1] x => 2)", R"({"x":[1,2]})"},
      {R"(x => 1 x => 1.0)", R"({"x":[1,1.0]})"},
      {R"(codec => json { charset => "UTF-8" })", R"({"codec":{"json":{"charset":"UTF-8"}}})"},
      {R"(codec => plain { })", R"({"codec":{"plain":{}}})"},
      {R"(a => [] b => { })", R"({"a":[],"b":{}})"},
      {R"(z => 1 a => 2)", R"({"a":2,"z":1})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(settings(c.attributes, c.escapes, c.booleans), c.json) << c.attributes;
}

TEST(LsclValues, NumbersTheChecksWouldRefuse) {
  LsclValue v;
  v.kind = LsclValue::Kind::number;
  v.text = "7.";
  EXPECT_EQ(ov::json::to_compact(value_to_json(v, false, true)), "7.0");
  v.text = std::string(400, '9');
  EXPECT_EQ(value_to_json(v, false, true), json(v.text));
}

TEST(LsclValues, MergeKeepsKindsApart) {
  EXPECT_EQ(ov::json::to_compact(merge_json(json(1), json(1u))), "[1,1]");
  EXPECT_EQ(ov::json::to_compact(merge_json(json("a"), json("a"))), "\"a\"");
  EXPECT_EQ(ov::json::to_compact(merge_json(json(nullptr), json(nullptr))), "null");
  EXPECT_EQ(ov::json::to_compact(merge_json(json::array({1}), json::array({2, 3}))), "[1,2,3]");
}

}  // namespace
}  // namespace ov::lscl
