#include "ov/spec/yaml_reader.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ov::yaml {
namespace {

using json = nlohmann::json;

json value_of(const std::string& scalar, Schema schema) {
  auto read = yaml::read("v: " + scalar + "\n", ReadOptions{schema});
  EXPECT_TRUE(read) << scalar << ": " << read.error().message;
  return read ? (*read)["v"] : json();
}

bool same(const json& a, const json& b) { return a.type() == b.type() && a == b; }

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
      {"-0x1", json("-0x1")}, {"-3", json(-3)},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(value_of(c.text, Schema::core12), c.want)) << c.text;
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

TEST(YamlReader, HostileInputsAreRefusedNotCrashes) {
  struct Case {
    std::string name, text;
  } cases[] = {
      {"run of brackets", std::string(1 << 20, '[')},
      {"run of braces", std::string(1 << 20, '{')},
      {"deep flow", std::string(500, '[') + std::string(500, ']')},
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
  auto bomb = yaml::read(laughs);
  ASSERT_FALSE(bomb);
  EXPECT_NE(bomb.error().message.find("too many values"), std::string::npos) << bomb.error().message;
  auto broken = yaml::read("a: [1, 2\nb: }");
  ASSERT_TRUE(broken.error().line.has_value());
}

}  // namespace
}  // namespace ov::yaml
