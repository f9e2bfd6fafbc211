#include "ov/spec/yaml_reader.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <yaml.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace ov::yaml {
namespace {

using json = nlohmann::json;

json value_of(const std::string& scalar, Schema schema) {
  ReadOptions options;
  options.schema = schema;
  auto read = yaml::read("v: " + scalar + "\n", options);
  EXPECT_TRUE(read) << scalar << ": " << read.error().message;
  return read ? (*read)["v"] : json();
}

bool same(const json& a, const json& b) { return a.type() == b.type() && a == b; }

std::string repeat_e_acute(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "\xC3\xA9";
  return out;
}

TEST(YamlReader, PlainScalarsByYaml11) {
  struct Case {
    std::string text;
    json want;
  } cases[] = {
      {"5", json(5u)},
      {"-5", json(-5)},
      {"+7", json(7u)},
      {"0x1F", json(31u)},
      {"0b101", json(5u)},
      {"017", json(15u)},
      {"08", json("08")},
      {"18446744073709551615", json(18446744073709551615u)},
      {"18446744073709551616", json(18446744073709551616.0)},
      {"-9223372036854775808", json(std::numeric_limits<std::int64_t>::min())},
      {"5.0", json(5.0)},
      {"1e3", json("1e3")},
      {"'5'", json("5")},
      {"yes", json(true)},
      {"Off", json(false)},
      {"TRUE", json(true)},
      {"tRUE", json("tRUE")},
      {"'false'", json("false")},
      {"~", json()},
      {"null", json()},
      {"", json()},
      {"'null'", json("null")},
      {"2001-12-14", json("2001-12-14")},
      {"!!str 5", json("5")},
      {".inf", json(".inf")},
      // Underscores among the digits are ignored.
      {"1_000", json(1000u)},
      {"-1_000", json(-1000)},
      {"1__0_", json(10u)},
      {"0x_1_F", json(31u)},
      {"0b1_01", json(5u)},
      {"01_7", json(15u)},
      {"1_000.5", json(1000.5)},
      {"-1_0.5e+1", json(-105.0)},
      {"_1", json("_1")},
      {"0x_", json("0x_")},
      {"1.000_5", json("1.000_5")},
      // What YAML 1.1 would read as a sexagesimal number or a boolean, the agents read as text.
      {"1:20", json("1:20")},
      {"y", json("y")},
      {"n", json("n")},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(value_of(c.text, Schema::yaml11), c.want)) << c.text;
}

TEST(YamlReader, PlainScalarsByCore12) {
  struct Case {
    std::string text;
    json want;
  } cases[] = {
      {"yes", json("yes")},   {"on", json("on")},   {"True", json(true)}, {"017", json(17u)},
      {"0o17", json(15u)},    {"0b1", json("0b1")}, {"1e3", json(1000.0)}, {".5", json(0.5)},
      {"-0x1", json("-0x1")}, {"-3", json(-3)},  {"1_000", json("1_000")}, {"1_0.5", json("1_0.5")},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(value_of(c.text, Schema::core12), c.want)) << c.text;
}

// Under exact_numbers a number no JSON value holds as written ends the read, told by kind, text,
// path and place; what a JSON value holds still reads, as does everything that is text anyway.
TEST(YamlReader, ExactNumbersRefuseWhatNoJsonValueHolds) {
  using Why = parse::NumberFault::Why;
  struct Case {
    Schema schema;
    std::string scalar;
    std::optional<Why> refused;  // else the value read
    json value = json();
  } cases[] = {
      {Schema::core12, "18446744073709551615", Why::outside_i64},
      {Schema::core12, "9223372036854775808", Why::outside_i64},
      {Schema::core12, "-9223372036854775809", Why::outside_i64},
      {Schema::core12, "0x8000000000000000", Why::outside_i64},
      {Schema::core12, "0o1000000000000000000000", Why::outside_i64},
      {Schema::yaml11, "0b1000000000000000000000000000000000000000000000000000000000000000", Why::outside_i64},
      {Schema::yaml11, "-99999999999999999999", Why::outside_i64},
      {Schema::core12, "1e400", Why::float_overflow},
      {Schema::core12, "-1.0e309", Why::float_overflow},
      {Schema::yaml11, "1.0e400", Why::float_overflow},
      {Schema::core12, "!!float .inf", Why::non_finite},
      {Schema::core12, "!!int 99999999999999999999", Why::outside_i64},
      {Schema::yaml11, "99_999_999_999_999_999_999", Why::outside_i64},
      {Schema::yaml11, "-0x8000_0000_0000_0001", Why::outside_i64},
      {Schema::yaml11, "!!float 1e400", Why::float_overflow},
      {Schema::yaml11, "!!float 1e999", Why::float_overflow},
      {Schema::yaml11, "!!float -1_0e400", Why::float_overflow},
      {Schema::yaml11, "!!int 99_999_999_999_999_999_999", Why::outside_i64},
      {Schema::yaml11, "!!float .NaN", Why::non_finite},
      {Schema::yaml11, "!!float 1e3", std::nullopt, json(1000.0)},
      {Schema::yaml11, "!!float 5", std::nullopt, json(5.0)},
      {Schema::core12, "!!float 5", std::nullopt, json(5.0)},
      {Schema::yaml11, "!!float 99999999999999999999", std::nullopt, json(1e20)},
      {Schema::yaml11, "1_000.5", std::nullopt, json(1000.5)},
      {Schema::core12, "9223372036854775807", std::nullopt, json(9223372036854775807u)},
      {Schema::core12, "-9223372036854775808", std::nullopt, json(std::numeric_limits<std::int64_t>::min())},
      {Schema::core12, "1e300", std::nullopt, json(1e300)},
      {Schema::core12, "5e-324", std::nullopt, json(5e-324)},
      {Schema::yaml11, "1e400", std::nullopt, json("1e400")},
      {Schema::core12, "'.inf'", std::nullopt, json(".inf")},
      {Schema::core12, "\"1e400\"", std::nullopt, json("1e400")},
      {Schema::core12, "-.nan", std::nullopt, json("-.nan")},
      {Schema::core12, ".Nan", std::nullopt, json(".Nan")},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const Schema schema : {Schema::yaml11, Schema::core12})
    for (std::string spelling : {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf", "-.INF",
                                 ".nan", ".NaN", ".NAN"})
      all.push_back({schema, spelling, Why::non_finite});
  for (const Case& c : all) {
    // The same places after a byte-order mark, which counts no column.
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
      const std::string text = mark + "a:\n  - \xC3\xA9: 1\n    x: " + c.scalar + "\n";
      ReadOptions options;
      options.schema = c.schema;
      options.exact_numbers = everywhere;
      auto read = yaml::read(text, options);
      if (!c.refused) {
        ASSERT_TRUE(read) << c.scalar << ": " << read.error().message;
        EXPECT_TRUE(same((*read)["a"][0]["x"], c.value)) << c.scalar << ": " << (*read)["a"][0]["x"].dump();
        continue;
      }
      ASSERT_FALSE(read) << c.scalar;
      ASSERT_TRUE(read.error().number) << c.scalar << ": " << read.error().message;
      const parse::NumberFault& fault = *read.error().number;
      EXPECT_EQ(fault.why, *c.refused) << c.scalar;
      EXPECT_EQ(fault.path, (std::vector<ov::json::PathStep>{{"a", std::nullopt}, {"", 0}, {"x", std::nullopt}}))
          << c.scalar;
      EXPECT_EQ(fault.offset, text.rfind(c.scalar)) << c.scalar;
      const std::string written = c.scalar.starts_with("!!") ? c.scalar.substr(c.scalar.find(' ') + 1) : c.scalar;
      EXPECT_EQ(fault.written, written);
      EXPECT_EQ(read.error().line, 3u) << c.scalar;
    }
  }
}

// Only the values the predicate names must be exact; elsewhere the reader keeps its lenient forms,
// and an alias is judged where it is used.
TEST(YamlReader, ExactNumbersOnlyWhereAsked) {
  const std::string text = "other: &big 99999999999999999999\nkept: .inf\ntaken: {n: 1, list: [*big]}\n";
  ReadOptions options;
  options.exact_numbers = [](std::span<const ov::json::PathStep> path) {
    return !path.empty() && path[0].key == "taken";
  };
  auto read = yaml::read(text, options);
  ASSERT_FALSE(read);
  ASSERT_TRUE(read.error().number);
  EXPECT_EQ(read.error().number->path,
            (std::vector<ov::json::PathStep>{{"taken", std::nullopt}, {"list", std::nullopt}, {"", 0}}));
  // Placed at the alias that brought the number under a key that must be exact.
  EXPECT_EQ(read.error().number->offset, text.find("*big"));
  EXPECT_EQ(read.error().number->breaks, parse::LineBreaks::yaml);
  auto lenient = yaml::read(text);
  ASSERT_TRUE(lenient) << lenient.error().message;
  EXPECT_TRUE((*lenient)["taken"]["list"][0].is_number_float());
  EXPECT_EQ((*lenient)["kept"], ".inf");
}

// A YAML type's tag gives the value its type, by the schema's forms; a value the tag does not
// fit, or a tag the reader does not read, is refused at its place, never read as a text.
TEST(YamlReader, TagsGiveTheirTypeOrRefuse) {
  struct Case {
    Schema schema;
    std::string scalar;
    json want;             // when read
    std::string refused = {};  // else the message
  } cases[] = {
      {Schema::yaml11, "!!float 5", json(5.0)},
      {Schema::yaml11, "!!float -1_000", json(-1000.0)},
      {Schema::yaml11, "!!float 1e3", json(1000.0)},
      {Schema::yaml11, "!!float 0x10", json(16.0)},
      {Schema::yaml11, "!<tag:yaml.org,2002:float> 2", json(2.0)},
      {Schema::yaml11, "!!int 1_000", json(1000u)},
      {Schema::yaml11, "!!int 010", json(8u)},
      {Schema::yaml11, "!!int \"12\"", json(12u)},
      {Schema::yaml11, "!!bool yes", json(true)},
      {Schema::yaml11, "!!null ''", json()},
      {Schema::yaml11, "!!str 1e3", json("1e3")},
      {Schema::yaml11, "!!timestamp 2001-12-14", json("2001-12-14")},
      {Schema::yaml11, "!!timestamp 2001-12-14t21:59:43.10-05:00", json("2001-12-14t21:59:43.10-05:00")},
      {Schema::yaml11, "!!timestamp 2001-12-14 21:59:43.10 -5", json("2001-12-14 21:59:43.10 -5")},
      {Schema::yaml11, "!!timestamp 2001-12-15T02:59:43.1Z", json("2001-12-15T02:59:43.1Z")},
      {Schema::yaml11, "!!timestamp 2001-2-4 1:02:03", json("2001-2-4 1:02:03")},
      {Schema::core12, "!!timestamp 2000-02-29", json("2000-02-29")},
      {Schema::yaml11, "!local 5", json("5")},
      {Schema::yaml11, "! 5", json("5")},
      {Schema::core12, "!!float 5", json(5.0)},
      {Schema::core12, "!!int 0o17", json(15u)},
      {Schema::yaml11, "!!int abc", json(), "line 1, column 4: \"abc\" cannot be read as !!int"},
      {Schema::yaml11, "!!timestamp 2001-13-45", json(), "line 1, column 4: \"2001-13-45\" cannot be read as !!timestamp"},
      {Schema::yaml11, "!!timestamp xyz", json(), "line 1, column 4: \"xyz\" cannot be read as !!timestamp"},
      {Schema::yaml11, "!!timestamp 1900-02-29", json(), "line 1, column 4: \"1900-02-29\" cannot be read as !!timestamp"},
      {Schema::yaml11, "!!timestamp 2001-2-4", json(), "line 1, column 4: \"2001-2-4\" cannot be read as !!timestamp"},
      {Schema::yaml11, "!!timestamp 2001-12-14 24:00:00", json(), "line 1, column 4: \"2001-12-14 24:00:00\" cannot be read as !!timestamp"},
      {Schema::yaml11, "!!timestamp 2001-12-14T21:59", json(), "line 1, column 4: \"2001-12-14T21:59\" cannot be read as !!timestamp"},
      {Schema::yaml11, "!!timestamp '2001-12-14 '", json(), "line 1, column 4: \"2001-12-14 \" cannot be read as !!timestamp"},
      {Schema::core12, "!!timestamp 2001-12-14Z", json(), "line 1, column 4: \"2001-12-14Z\" cannot be read as !!timestamp"},
      {Schema::yaml11, "!!int 1e3", json(), "line 1, column 4: \"1e3\" cannot be read as !!int"},
      {Schema::yaml11, "!!int", json(), "line 1, column 4: \"\" cannot be read as !!int"},
      {Schema::yaml11, "!!float 1.5x", json(), "line 1, column 4: \"1.5x\" cannot be read as !!float"},
      {Schema::yaml11, "!!bool maybe", json(), "line 1, column 4: \"maybe\" cannot be read as !!bool"},
      {Schema::yaml11, "!!null x", json(), "line 1, column 4: \"x\" cannot be read as !!null"},
      {Schema::yaml11, "!!binary aGk=", json(), "line 1, column 4: \"aGk=\" cannot be read as !!binary"},
      {Schema::yaml11, "!!int {a: 1}", json(), "line 1, column 4: a mapping cannot be read as !!int"},
      {Schema::yaml11, "!!map [1]", json(), "line 1, column 4: a sequence cannot be read as !!map"},
      {Schema::core12, "!!bool yes", json(), "line 1, column 4: \"yes\" cannot be read as !!bool"},
      {Schema::core12, "!!int 1_000", json(), "line 1, column 4: \"1_000\" cannot be read as !!int"},
  };
  for (const Case& c : cases) {
    ReadOptions options;
    options.schema = c.schema;
    auto read = yaml::read("v: " + c.scalar + "\n", options);
    if (c.refused.empty()) {
      ASSERT_TRUE(read) << c.scalar << ": " << read.error().message;
      EXPECT_TRUE(same((*read)["v"], c.want)) << c.scalar << ": " << (*read)["v"].dump();
      continue;
    }
    ASSERT_FALSE(read) << c.scalar << " read as " << read->dump();
    EXPECT_EQ(read.error().message, c.refused);
    EXPECT_EQ(read.error().line, 1u);
  }
  // The place counts characters, not bytes, and no byte-order mark.
  auto placed = yaml::read("\xEF\xBB\xBF\xC3\xA9: 1\nw: {\xC3\xA9: !!int x}\n");
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error().message, "line 2, column 8: \"x\" cannot be read as !!int");
}

// Texts arrive as written: the escapes \N, \_ and \0 give their characters in UTF-8, and a
// folded block scalar ends with the line breaks its chomping keeps, whatever its indentation,
// tag, anchor or line ends.
TEST(YamlReader, TextsAsWritten) {
  struct Case {
    std::string text;
    std::string want;  // the value of v, or of v[0]
  } cases[] = {
      {"v: \"\\N\"\n", "\xC2\x85"},
      {"v: \"\\_\"\n", "\xC2\xA0"},
      {"v: \"\xC3\xA9\\N\\_\\x85\\u00A0\\L\"\n", "\xC3\xA9\xC2\x85\xC2\xA0\xC2\x85\xC2\xA0\xE2\x80\xA8"},
      {"v: [\"a\\Nb\"]\n", "a\xC2\x85" "b"},
      {"v: \"a\\0b\"\n", std::string("a\0b", 3)},
      {"v: >+\n  a\n\nx: 1\n", "a\n\n"},
      {"v: >+\n  a\n\n\nx: 1\n", "a\n\n\n"},
      {"v: >+\n  a\n  b\n\n  c\n\n\n", "a b\nc\n\n\n"},
      {"v: >+\n  a\n \n  \nx: 1\n", "a\n\n\n"},
      {"v: >+ # kept\n  a\n\n# after\nx: 1\n", "a\n\n"},
      {"v: >+\n  a\n    b\n\nx: 1\n", "a\n  b\n\n"},
      {"v: >2+\n    a\n\nx: 1\n", "  a\n\n"},
      {"v: >+2\n  a\n\nx: 1\n", "a\n\n"},
      {"v: !!str >+\n  a\n\nx: 1\n", "a\n\n"},
      {"v: &k\n  >+\n  a\n\nw: *k\n", "a\n\n"},
      {"v:\n- >+\n  a\n\n- 1\n", "a\n\n"},
      {"v:\n  - k: >+\n      a\n\n    l: 1\n", "a\n\n"},
      {"v: >+\r\n  a\r\n\r\nx: 1\r\n", "a\n\n"},
      {"v: >+\n\n  a\n\n", "\na\n\n"},
      {"v: >+\n\n\nx: 1\n", "\n\n"},
      {"v: >+\n  a", "a"},
      {"v: >\n  a\n  ", "a\n"},
      {"v: >-\n  a\n  ", "a"},
      {"v: >+\n  a\n  ", "a\n"},
      {"v: >\n  a\n\n\nx: 1\n", "a\n"},
      {"v: >-\n  a\n\nx: 1\n", "a"},
      {"v: |+\n  a\n\nx: 1\n", "a\n\n"},
  };
  for (const Case& c : cases) {
    for (const Schema schema : {Schema::yaml11, Schema::core12}) {
      ReadOptions options;
      options.schema = schema;
      auto read = yaml::read(c.text, options);
      ASSERT_TRUE(read) << c.text << ": " << read.error().message;
      const json& v = (*read)["v"].is_array() ? (*read)["v"][0] : (*read)["v"];
      const json& value = v.is_object() ? v["k"] : v;
      EXPECT_EQ(value, c.want) << c.text;
    }
  }
  auto key = yaml::read("\"\\N\": 1\n");
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->contains("\xC2\x85")) << key->dump();
}

TEST(YamlReader, DuplicatesMergesAndDocuments) {
  auto read = yaml::read(
      "base: &b {x: 1, y: 2}\n"
      "other: &o {y: 3, z: 4}\n"
      "one:\n  <<: *b\n  y: 9\n"
      "two:\n  <<: [*o, *b]\n"
      "k: 1\nk: 2\n"
      "---\nsecond: document\n");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ((*read)["one"], (json{{"x", 1u}, {"y", 9u}}));
  EXPECT_EQ((*read)["two"], (json{{"x", 1u}, {"y", 3u}, {"z", 4u}}));
  EXPECT_EQ((*read)["k"], json(2u));
  EXPECT_FALSE(read->contains("second"));
  EXPECT_TRUE(yaml::read("")->is_null());
}

// A mapping's keys as each agent's reader takes them. Beats (go-yaml v2) and Hiera (Psych) take
// keys and merge keys in order, a later one winning; Vector (serde_yaml) refuses a key given
// twice, at the second, and lets merged mappings give only the keys the mapping lacks.
TEST(YamlReader, KeysAsTheAgentTakesThem) {
  const std::string anchors =
      "m: &m {probekey: merged, a: 1}\n"
      "n: &n {probekey: merged2, b: 2}\n"
      "o: &o {<<: *m, probekey: own}\n";
  struct Case {
    std::string mapping;  // the value of v
    json in_order;        // as Beats and Hiera read it
    json unique;          // as Vector reads it; a text is the refusal's message
  } cases[] = {
      {"{probekey: explicit, <<: *m}", json{{"probekey", "merged"}, {"a", 1u}},
       json{{"probekey", "explicit"}, {"a", 1u}}},
      {"{<<: *m, probekey: explicit}", json{{"probekey", "explicit"}, {"a", 1u}},
       json{{"probekey", "explicit"}, {"a", 1u}}},
      {"{<<: *m, <<: *n}", json{{"probekey", "merged2"}, {"a", 1u}, {"b", 2u}},
       "line 5, column 13: duplicate entry with key \"<<\""},
      {"{!!merge <<: *m, <<: *n}", json{{"probekey", "merged2"}, {"a", 1u}, {"b", 2u}},
       "line 5, column 21: duplicate entry with key \"<<\""},
      {"{<<: [*m, *n]}", json{{"probekey", "merged"}, {"a", 1u}, {"b", 2u}},
       json{{"probekey", "merged"}, {"a", 1u}, {"b", 2u}}},
      {"{probekey: explicit, <<: [*n, *m]}", json{{"probekey", "merged2"}, {"a", 1u}, {"b", 2u}},
       json{{"probekey", "explicit"}, {"a", 1u}, {"b", 2u}}},
      {"{<<: *o}", json{{"probekey", "own"}, {"a", 1u}}, json{{"probekey", "own"}, {"a", 1u}}},
      {"{<<: *o, <<: {probekey: last}}", json{{"probekey", "last"}, {"a", 1u}},
       "line 5, column 13: duplicate entry with key \"<<\""},
      {"{probekey: 1, probekey: 2}", json{{"probekey", 2u}},
       "line 5, column 18: duplicate entry with key \"probekey\""},
      {"{<<: {x: 1, x: 2}}", json{{"x", 2u}}, "line 5, column 16: duplicate entry with key \"x\""},
      {"{*k : 1, name: 2}", json{{"name", 2u}},
       "line 5, column 13: duplicate entry with key \"name\""},
      {"{\"1\": a, 1: b}", json{{"1", "b"}}, "line 5, column 13: duplicate entry with key \"1\""},
  };
  for (const Case& c : cases) {
    const std::string text = anchors + "k: &k name\nv: " + c.mapping + "\n";
    auto in_order = yaml::read(text);
    ASSERT_TRUE(in_order) << c.mapping << ": " << in_order.error().message;
    EXPECT_EQ((*in_order)["v"], c.in_order) << c.mapping;
    ReadOptions unique;
    unique.keys = Keys::unique;
    unique.schema = Schema::core12;
    auto read = yaml::read(text, unique);
    if (c.unique.is_string()) {
      ASSERT_FALSE(read) << c.mapping << " read as " << read->dump();
      EXPECT_EQ(read.error().message, c.unique.get<std::string>()) << c.mapping;
      EXPECT_EQ(read.error().line, 5u) << c.mapping;
    } else {
      ASSERT_TRUE(read) << c.mapping << ": " << read.error().message;
      EXPECT_EQ((*read)["v"], c.unique) << c.mapping;
    }
  }
}

// Vector refuses a key given twice at every level: the top, a mapping in a mapping, one in a
// list, one brought in by an alias (where it stands first), a block mapping; a long key is cut.
TEST(YamlReader, UniqueKeysAreRefusedAtTheSecondAtEveryLevel) {
  const std::string long_key(300'000, 'k');
  struct Case {
    std::string text, message;
  } cases[] = {
      {"sources: {}\nsinks: {}\nsources: {}\n",
       "line 3, column 1: duplicate entry with key \"sources\""},
      {"sources:\n  in1:\n    type: file\n  in1:\n    type: stdin\n",
       "line 4, column 3: duplicate entry with key \"in1\""},
      {"sinks:\n  out:\n    type: console\n    type: blackhole\n",
       "line 4, column 5: duplicate entry with key \"type\""},
      {"t:\n  - {a: 1}\n  - {a: 1, b: 2, a: 3}\n",
       "line 3, column 18: duplicate entry with key \"a\""},
      {"x: &x {a: 1, a: 2}\ny: *x\n", "line 1, column 14: duplicate entry with key \"a\""},
      {"? " + long_key + "\n: 1\n? " + long_key + "\n: 2\n",
       "line 3, column 3: duplicate entry with key \"" + std::string(100, 'k') + "\u2026\""},
  };
  ReadOptions unique;
  unique.keys = Keys::unique;
  for (const Case& c : cases) {
    auto read = yaml::read(c.text, unique);
    ASSERT_FALSE(read) << c.text.substr(0, 80) << " read as " << read->dump().substr(0, 80);
    EXPECT_EQ(read.error().message, c.message) << c.text.substr(0, 80);
    // Taken in order, the later key wins.
    EXPECT_TRUE(yaml::read(c.text)) << c.text.substr(0, 80);
  }
}

// An alias that names no anchor, or the node it stands in, is refused with the anchor's name cut
// as every literal of the input is, not repeated whole.
TEST(YamlReader, AnchorNamesInRefusalsAreCut) {
  const std::string name(300'000, 'a');
  const std::string head = std::string(100, 'a') + "\u2026";
  auto missing = yaml::read("v: *" + name + "\n");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "line 1, column 4: no anchor &" + head + " before the alias *" + head);
  auto inside = yaml::read("v: &" + name + " [*" + name + "]\n");
  ASSERT_FALSE(inside);
  EXPECT_EQ(inside.error().message, fmt::format("line 1, column {}: the alias *{} stands inside "
                                                "the node &{} it names",
                                                name.size() + 7, head, head));
}

TEST(YamlReader, HostileInputsAreRefusedNotCrashes) {
  struct Case {
    std::string name, text;
  } cases[] = {
      {"run of brackets", std::string(1 << 20, '[')},
      {"run of braces", std::string(1 << 20, '{')},
      {"deep flow", std::string(500, '[') + std::string(500, ']')},
      {"run of brackets in a later document", "a: 1\n---\n" + std::string(1 << 20, '[')},
      {"run of block entries", [] {
         std::string t;
         for (int i = 0; i < 300'000; ++i) t += "- ";
         return t + "x\n";
       }()},
      {"run of keys", [] {
         std::string t;
         for (int i = 0; i < 100'000; ++i) t += "a: {";
         return t;
       }()},
      {"broken", "a: [1, 2\nb: }"},
      {"complex key", "? [a, b]\n: c\n"},
  };
  for (const Case& c : cases) EXPECT_FALSE(yaml::read(c.text)) << c.name;
  std::string laughs = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 10; ++i) {
    laughs += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int j = 0; j < 10; ++j) laughs += (j ? ", *a" : "*a") + std::to_string(i - 1);
    laughs += "]\n";
  }
  // Aliases of one long text, as values or as keys, count its bytes each time.
  const std::string long_text = "a: &a " + std::string(100'000, 'x') + "\n";
  std::string values = long_text + "b: [*a", keys = long_text + "b: [{*a : 1}";
  for (int i = 0; i < 1000; ++i) values += ", *a", keys += ", {*a : 1}";
  for (const std::string& bomb : {laughs, values + "]\n", keys + "]\n"}) {
    auto read = yaml::read(bomb);
    ASSERT_FALSE(read) << bomb.substr(bomb.size() - 40);
    EXPECT_NE(read.error().message.find("aliases expand to more than"), std::string::npos)
        << read.error().message;
  }
  auto broken = yaml::read("a: [1, 2\nb: }");
  ASSERT_TRUE(broken.error().line.has_value());
}

// A text that is not YAML is refused with the parser's words at the place the user sees, also
// after a byte-order mark, with "\r\n" line ends, past characters of several bytes, and in a
// document after the first; an alias must name a node finished before it.
TEST(YamlReader, TextsThatAreNotYamlAreRefusedAtTheirPlace) {
  struct Case {
    std::string text;
    std::uint32_t line;
    std::string message;
  } cases[] = {
      {"a: 1\nb\n", 3, "line 3, column 1: could not find expected ':' (while scanning a simple key at line 2, column 1)"},
      {"\xEF\xBB\xBF" "a: 1\r\nb\r\n", 3,
       "line 3, column 1: could not find expected ':' (while scanning a simple key at line 2, column 1)"},
      {"\xC3\xA9\xE2\x82\xAC: [1, , 2]\n", 1,
       "line 1, column 9: did not find expected node content (while parsing a flow node at line 1, column 9)"},
      {"a: \"open\n", 2, "line 2, column 1: found unexpected end of stream (while scanning a quoted scalar at line 1, column 4)"},
      {"a: 1\n---\nb: [\n", 4, "line 4, column 1: did not find expected node content (while parsing a flow node at line 4, column 1)"},
      {"a: *x\n", 1, "line 1, column 4: no anchor &x before the alias *x"},
      {"a: &x [1, *x]\n", 1, "line 1, column 11: the alias *x stands inside the node &x it names"},
      {"a: &x {b: [*x]}\n", 1, "line 1, column 12: the alias *x stands inside the node &x it names"},
      {"a: \"\x01\"\n", 1, "line 1, column 5: control characters are not allowed"},
      {"a: \xC3\n", 1, "line 1, column 5: invalid trailing UTF-8 octet"},
  };
  for (const Case& c : cases) {
    auto read = yaml::read(c.text);
    ASSERT_FALSE(read) << c.text << " read as " << read->dump();
    EXPECT_EQ(read.error().message, c.message) << c.text;
    EXPECT_EQ(read.error().line, c.line) << c.text;
  }
  // An alias names the node most recently anchored with its name.
  auto read = yaml::read("a: &x 1\nb: [*x, &x 2, *x]\nc: *x\nd: &x [3]\ne: *x\n");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ((*read)["b"], (json{1u, 2u, 2u}));
  EXPECT_EQ((*read)["c"], json(2u));
  EXPECT_EQ((*read)["e"], json{3u});
}

// A mapping key goes through the tag rules of a value: the merge key merges however it is written,
// a tag refused on a value is refused on a key, and a key whose value is null is refused rather
// than read as "" (where `~`, `null` and an empty key would replace one another). Numbers and
// booleans stay keys as written, as the importers have read them.
TEST(YamlReader, KeysReadAsWritten) {
  struct Case {
    std::string text;
    json want;                 // when read
    std::string refused = {};  // else the message
  } cases[] = {
      {"m: &m {x: 1}\nv: {!!merge <<: *m, y: 2}\n", json{{"x", 1u}, {"y", 2u}}},
      {"m: &m {x: 1}\nn: &n {x: 2, z: 3}\nv: {!!merge <<: [*m, *n]}\n", json{{"x", 1u}, {"z", 3u}}},
      {"m: &m {x: 1}\nv: {<<: *m, y: 2}\n", json{{"x", 1u}, {"y", 2u}}},
      {"m: &m {x: 1}\nv: {!<tag:yaml.org,2002:merge> <<: *m}\n", json{{"x", 1u}}},
      {"m: &m {x: 1}\nv: {'<<': 1}\n", json{{"<<", 1u}}},
      {"v: {!!str ~: 1, 'null': 2, \"\": 3}\n", json{{"~", 1u}, {"null", 2u}, {"", 3u}}},
      {"v: {1: a, 0x10: b, true: c, yes: d, 1.5: e, !!int 7: f, !!bool False: g}\n",
       json{{"1", "a"},
            {"0x10", "b"},
            {"true", "c"},
            {"yes", "d"},
            {"1.5", "e"},
            {"7", "f"},
            {"False", "g"}}},
      {"v: {!local x: 1, ! y: 2}\n", json{{"x", 1u}, {"y", 2u}}},
      {"k: &k name\nv: {*k : 1}\n", json{{"name", 1u}}},
      {"v: {!!int abc: 1}\n", json(), "line 1, column 5: \"abc\" cannot be read as !!int"},
      {"v: {!!binary aGk=: 1}\n", json(), "line 1, column 5: \"aGk=\" cannot be read as !!binary"},
      {"v: {!!null x: 1}\n", json(), "line 1, column 5: \"x\" cannot be read as !!null"},
      {"v: {!!merge x: 1}\n", json(),
       "line 1, column 16: a merge key takes a mapping or a list of mappings"},
      {"v: {[1]: 1}\n", json(), "line 1, column 5: a mapping key is not a scalar"},
      {"v:\n  a: 1\n  ~: 2\n", json(),
       "line 3, column 3: the mapping key \"~\" is null; quote it to make it a text"},
      {"v: {null: 1}\n", json(),
       "line 1, column 5: the mapping key \"null\" is null; quote it to make it a text"},
      {"v: {Null: 1}\n", json(),
       "line 1, column 5: the mapping key \"Null\" is null; quote it to make it a text"},
      {"v: {NULL: 1}\n", json(),
       "line 1, column 5: the mapping key \"NULL\" is null; quote it to make it a text"},
      {"v:\n  ? \n  : 1\n", json(),
       "line 2, column 4: the mapping key \"\" is null; quote it to make it a text"},
      {"v: {!!null '': 1}\n", json(),
       "line 1, column 5: the mapping key \"\" is null; quote it to make it a text"},
      {"n: &n ~\nv: {*n : 1}\n", json(),
       "line 2, column 5: the mapping key \"~\" is null; quote it to make it a text (in *n, at "
       "line 1, column 4)"},
  };
  for (const Schema schema : {Schema::yaml11, Schema::core12}) {
    for (const Case& c : cases) {
      ReadOptions options;
      options.schema = schema;
      auto read = yaml::read(c.text, options);
      if (c.refused.empty()) {
        ASSERT_TRUE(read) << c.text << ": " << read.error().message;
        EXPECT_EQ((*read)["v"], c.want) << c.text;
        continue;
      }
      ASSERT_FALSE(read) << c.text << " read as " << read->dump();
      EXPECT_EQ(read.error().message, c.refused) << c.text;
    }
  }
}

// A fault found in a node that an alias brought in is placed at the alias, where the value stands,
// with the place of the node itself; a long literal in a message is cut to its head.
TEST(YamlReader, FaultsInAliasedNodesAndLongLiterals) {
  ReadOptions unique;
  unique.keys = Keys::unique;
  // With unique keys merged mappings are read after the keys beside them: *m is read before &m.
  auto inside = yaml::read("v: {<<: &m {x: !!int abc}, w: *m}\n", unique);
  ASSERT_FALSE(inside);
  EXPECT_EQ(inside.error().message,
            "line 1, column 31: \"abc\" cannot be read as !!int (in *m, at line 1, column 16)");
  // Taken in order, the merge key is read where it stands.
  auto in_order = yaml::read("v: {<<: &m {x: !!int abc}, w: *m}\n");
  ASSERT_FALSE(in_order);
  EXPECT_EQ(in_order.error().message, "line 1, column 16: \"abc\" cannot be read as !!int");
  // An alias inside the node of another: placed at the outer one, where the value stands.
  const std::string twice = "v: {<<: &c {<<: &a {x: !!bool maybe}, y: *a}, w: *c}\n";
  auto nested = yaml::read(twice, unique);
  ASSERT_FALSE(nested);
  EXPECT_EQ(
      nested.error().message,
      fmt::format(
          "line 1, column {}: \"maybe\" cannot be read as !!bool (in *c, at line 1, column {})",
          twice.find("*c") + 1, twice.find("!!bool") + 1));
  EXPECT_EQ(nested.error().line, 1u);
  auto list = yaml::read("l: &l [{x: 1}, 2]\nv: {<<: *l}\n");
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().message,
            "line 2, column 9: a merge key takes a mapping or a list of mappings (in *l, at line "
            "1, column 16)");

  const std::string head = std::string(100, 'x');
  for (const std::string& text : {"v: !!int " + std::string(1 << 20, 'x') + "\n",
                                  "v: !!int \"" + std::string(1 << 20, 'x') + "\"\n",
                                  "v:\n  ? !!int " + std::string(1 << 20, 'x') + "\n  : 1\n"}) {
    auto read = yaml::read(text);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().message.ends_with(": \"" + head + "\u2026\" cannot be read as !!int"))
        << read.error().message.substr(0, 200);
  }
  // A long tag is cut too.
  auto tag = yaml::read("v: !!" + std::string(1 << 20, 'y') + " 1\n");
  ASSERT_FALSE(tag);
  EXPECT_EQ(tag.error().message,
            "line 1, column 4: \"1\" cannot be read as !!" + std::string(100, 'y') + "\u2026");
  // Up to 100 characters a literal is shown whole; the head counts characters, not bytes.
  auto whole = yaml::read("v: !!int " + head + "\n");
  EXPECT_EQ(whole.error().message, "line 1, column 4: \"" + head + "\" cannot be read as !!int");
  auto wide = yaml::read("v: !!int " + repeat_e_acute(101) + "\n");
  EXPECT_EQ(wide.error().message,
            "line 1, column 4: \"" + repeat_e_acute(100) + "\u2026\" cannot be read as !!int");
}

// libyaml's place of the first fault it finds in `text`: its 0-based line and column plus one.
std::pair<std::size_t, std::size_t> libyaml_place(const std::string& text) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  std::pair<std::size_t, std::size_t> place{0, 0};
  for (;;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) {
      place = {parser.problem_mark.line + 1, parser.problem_mark.column + 1};
      break;
    }
    const bool end = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
    if (end) break;
  }
  yaml_parser_delete(&parser);
  return place;
}

// Every line break libyaml knows ends a line in the places the reader gives: the same line and
// column as libyaml's own, for a fault of the parser and for one the reader finds.
TEST(YamlReader, PlacesCountLinesAsLibyamlDoes) {
  for (const std::string brk : {"\n", "\r\n", "\r", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
    const std::string broken = "a: 1" + brk + "b: \xC3\xA9" + brk + "c: [1" + brk + "d: }" + brk;
    const auto [line, column] = libyaml_place(broken);
    ASSERT_NE(line, 0u);
    auto read = yaml::read(broken);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().message.starts_with(fmt::format("line {}, column {}: ", line, column)))
        << read.error().message;
    EXPECT_EQ(read.error().line, line);

    const std::string tagged = "a: 1" + brk + "b: 2" + brk + "c: !!int x" + brk;
    auto refused = yaml::read(tagged);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "line 3, column 4: \"x\" cannot be read as !!int");
    EXPECT_EQ(refused.error().line, 3u);
  }
  // A NEL inside a quoted text is a line break of the text too.
  auto quoted = yaml::read("a: \"x\xC2\x85y\"\nb: !!int z\n");
  ASSERT_FALSE(quoted);
  EXPECT_EQ(quoted.error().message, "line 3, column 4: \"z\" cannot be read as !!int");
}

}  // namespace
}  // namespace ov::yaml
