/*
 * Tests value_text, which writes a string without its quotes and writes every other JSON value
 * compactly with object keys in order, and tests with_paren_note, which adds the note in square
 * brackets whenever one is given.
 */
#include "ov/core/value_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ov::text {
namespace {

using nlohmann::json;

TEST(ValueText, ValuesAsPeopleTypeThem) {
  const struct {
    const char* value;
    const char* want;
  } cases[] = {
      {R"("a b")", "a b"},
      {R"("say \"hi\"")", "say \"hi\""},
      {"true", "true"},
      {"-3", "-3"},
      {"2.0", "2.0"},
      {"18446744073709551615", "18446744073709551615"},
      {"null", "null"},
      {R"(["a", "b"])", R"(["a","b"])"},
      {R"({"z": 1, "a": "x\ty"})", R"({"a":"x\ty","z":1})"},
      {"{}", "{}"},
  };
  // Each case is parsed as JSON first, so "2.0" checks that a double keeps its ".0".
  for (const auto& k : cases) EXPECT_EQ(value_text(json::parse(k.value)), k.want) << k.value;
}

TEST(ValueText, ParenNote) {
  EXPECT_EQ(with_paren_note("login", std::string("retry 2")), "login [retry 2]");
  // An empty note still gets brackets; only nullopt leaves the label bare.
  EXPECT_EQ(with_paren_note("login", std::string()), "login []");
  EXPECT_EQ(with_paren_note("login", std::nullopt), "login");
}

}  // namespace
}  // namespace ov::text
