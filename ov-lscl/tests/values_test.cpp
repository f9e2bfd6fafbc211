/*
 * Tests the conversion of LSCL plugin attributes into JSON settings: the unescaping of string
 * escapes, value conversion with escapes and booleans on or off, the merging of repeated keys, and
 * the refusal of numbers that JSON cannot hold exactly. Most cases parse a one-plugin filter
 * section with parse_config, convert that plugin's attributes and compare one text. That text is
 * either compact JSON or the refusal line built by shown, so each case pins down both the value
 * and the error path.
 */
#include "ov/lscl/values.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ov/core/canonical_json.hpp"
#include "ov/core/json_text.hpp"
#include "ov/lscl/parser.hpp"

namespace ov::lscl {
namespace {

using import::kFloatOverflow;
using import::kOutsideI64;

using nlohmann::json;

// A conversion as compact JSON, or its refusal as "{key} = {written} at {offset}: {why}".
std::string shown(const import::Converted& converted) {
  // Successful results go through the compact writer, whose key order the expected texts follow;
  // the "z => 1 a => 2" case comes out as {"a":2,"z":1}.
  if (converted) return ov::json::to_compact(*converted);
  const parse::NumberFault& r = converted.error();
  return import::key_path(r.path) + " = " + r.written + " at " + std::to_string(r.offset) + ": " +
         std::string(import::reason(r.why));
}

// The settings of the first plugin of a one-plugin filter section, shown.
std::string settings(std::string_view attributes, bool escapes = false, bool booleans = true) {
  // The attributes follow the 13 bytes of "filter { p { ", so refusal offsets count from the start
  // of that wrapper: in "a => 9223372036854775808" the number sits at 13 + 5 = 18.
  auto parsed = parse_config("filter { p { " + std::string(attributes) + " } }", escapes);
  // A parse failure yields its error text, so that case fails by mismatch before std::get is
  // reached.
  if (!parsed) return parsed.error().text();
  const auto& p = std::get<LsclPlugin>(parsed->sections[0].statements[0].node);
  return shown(attributes_to_json(p.attributes, escapes, booleans));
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
  // Each input is checked both ways: with escapes on it must give the table's output, and with
  // escapes off it must come back unchanged. The table shows that an unknown escape such as \q and
  // a trailing backslash are kept as written.
  for (const auto& c : cases) {
    EXPECT_EQ(unescape(c.in, true), c.out) << c.in;
    EXPECT_EQ(unescape(c.in, false), c.in) << c.in;
  }
}

// Repeated keys merge as the table shows: equal values collapse to one, differing values become an
// array in reading order, arrays concatenate, and hashes merge key by key. 1 and 1.0 count as
// different.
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
  // The value is built by hand, so value_to_json sees texts the parser would not produce. "7."
  // becomes 7.0, and 400 nines with an empty key path give a refusal text that begins with " = ".
  LsclValue v;
  v.kind = LsclValue::Kind::number;
  v.text = "7.";
  EXPECT_EQ(shown(value_to_json(v, false, true)), "7.0");
  v.text = std::string(400, '9');
  v.offset = 3;
  EXPECT_EQ(shown(value_to_json(v, false, true)), " = " + v.text + " at 3: " + std::string(kOutsideI64));
}

// Numbers are kept exactly or refused where they stand, with the key path that leads to them
// (hash keys as TOML writes a key, array positions as [n], a nested plugin by its name); a
// fraction is the nearest double, down to zero below the smallest one.
TEST(LsclValues, NumbersNoJsonNumberHolds) {
  // big_fraction has 310 integer digits, more than the largest double can hold, so it overflows.
  // max_fraction is 1e308, which still fits. tiny lies below the smallest double and becomes zero,
  // keeping its sign.
  const std::string big_fraction = "1" + std::string(309, '0') + ".5";
  const std::string max_fraction = "1" + std::string(308, '0') + ".0";
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const std::string i64 = std::string(kOutsideI64);
  const std::string f64 = std::string(kFloatOverflow);
  const struct {
    std::string attributes;
    std::string out;
  } cases[] = {
      {"a => 9223372036854775807 b => -9223372036854775808",
       R"({"a":9223372036854775807,"b":-9223372036854775808})"},
      {"a => 0.1 b => -0.0 c => " + max_fraction + " d => " + tiny + " e => -" + tiny,
       R"({"a":0.1,"b":-0.0,"c":1e308,"d":0.0,"e":-0.0})"},
      // "filter { p { " comes before the attributes: 13 bytes.
      {"a => 9223372036854775808", "a = 9223372036854775808 at 18: " + i64},
      {"a => -9223372036854775809", "a = -9223372036854775809 at 18: " + i64},
      {"x => 123456789012345678901234567890",
       "x = 123456789012345678901234567890 at 18: " + i64},
      {"a => 1 b => [1, " + big_fraction + "]", "b[1] = " + big_fraction + " at 29: " + f64},
      {R"(add_field => { "b c" => { nn => [[18446744073709551615]] } })",
       R"(add_field."b c".nn[0][0] = 18446744073709551615 at 47: )" + i64},
      {"codec => json { x => -" + big_fraction + " }", "codec.json.x = -" + big_fraction + " at 34: " + f64},
  };
  for (const auto& c : cases) EXPECT_EQ(settings(c.attributes), c.out) << c.attributes;
}

TEST(LsclValues, MergeKeepsKindsApart) {
  // A signed 1 and an unsigned 1 count as different kinds, so they become an array, while equal
  // strings and nulls collapse to one value.
  EXPECT_EQ(ov::json::to_compact(merge_json(json(1), json(1u))), "[1,1]");
  EXPECT_EQ(ov::json::to_compact(merge_json(json("a"), json("a"))), "\"a\"");
  EXPECT_EQ(ov::json::to_compact(merge_json(json(nullptr), json(nullptr))), "null");
  EXPECT_EQ(ov::json::to_compact(merge_json(json::array({1}), json::array({2, 3}))), "[1,2,3]");
}

}  // namespace
}  // namespace ov::lscl
